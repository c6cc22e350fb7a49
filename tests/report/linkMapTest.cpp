#include "report/linkMap.h"

#include "report/report.h"
#include "support/pdfTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using report::LinkIcon;
using report::LinkVerdict;
using report::RowPlace;

report::EventRow row(std::int64_t no, const char* type, double position, double loss)
{
    report::EventRow r;
    r.No = no;
    r.Type = type;
    r.PositionM = position;
    r.InsLossdB = loss;
    return r;
}

report::EventResult result(bool pass, bool bend = false)
{
    report::EventResult r;
    r.pass = pass;
    r.bend = bend;
    return r;
}

// A link with cords at both ends, every kind of event, and rows the map leaves out.
std::vector<report::EventRow> sampleRows()
{
    std::vector<report::EventRow> rows = {
        row(1, "1F9999LS", 0, 0.25),       // the instrument's connector, on the launch cord
        row(2, "1F9999LS", 500, 0.31),     // the link's first connector
        row(3, "0F9999LS", 1500, 0.08),    // splice
        row(4, "0F9999LS", 1800, -0.12),   // gainer
        row(5, "0F9999LS", 2000, 0.60),    // a bend
        row(6, "1F9999LS", 2100, 0.20),    // a ghost
        row(7, "XX", 2200, 0.1),           // a code without words
        row(8, "1F9999LS", 12345.6, 0.40), // the link's last connector
        row(9, "1E9999LS", 12845.6, 0),    // the end, on the receive cord
        row(10, "0F9999LS", 13000, 0.1),   // after the end
        row(11, "0F9999LS", std::numeric_limits<double>::quiet_NaN(), 0.1), // nowhere
    };
    rows[0].Place = RowPlace::LaunchCord;
    rows[1].Result = result(true);
    rows[2].Result = result(true);
    rows[3].Result = result(true);
    rows[4].Result = result(false, true);
    rows[5].Ghost = true;
    rows[7].Result = result(false);
    rows[8].Place = RowPlace::ReceiveCord;
    rows[9].Place = RowPlace::AfterEnd;
    return rows;
}

TEST(LinkMap, DrawsTheLinksEventsWithTheirKindVerdictAndLabels)
{
    const report::LinkMap map = report::linkMap(sampleRows(), true);
    EXPECT_TRUE(map.judged);
    const struct {
        const char* number;
        LinkIcon icon;
        bool cord;
        LinkVerdict verdict;
        const char* distance;
        const char* loss;
    } expected[] = {
        {"1", LinkIcon::Connector, true, LinkVerdict::NotJudged, "0.00 m", "0.25 dB"},
        {"2", LinkIcon::Connector, false, LinkVerdict::Pass, "500.00 m", "0.31 dB"},
        {"3", LinkIcon::Splice, false, LinkVerdict::Pass, "1.500 km", "0.08 dB"},
        {"4", LinkIcon::Gainer, false, LinkVerdict::Pass, "1.800 km", "-0.12 dB"},
        {"5", LinkIcon::Bend, false, LinkVerdict::Fail, "2.000 km", "0.60 dB"},
        {"7", LinkIcon::Other, false, LinkVerdict::NotJudged, "2.200 km", "0.10 dB"},
        {"8", LinkIcon::Connector, false, LinkVerdict::Fail, "12.346 km", "0.40 dB"},
        {"9", LinkIcon::End, true, LinkVerdict::NotJudged, "12.846 km", ""},
    };
    ASSERT_EQ(map.events.size(), std::size(expected));
    for (std::size_t i = 0; i < map.events.size(); ++i) {
        const report::LinkMapEvent& e = map.events[i];
        SCOPED_TRACE(expected[i].number);
        EXPECT_EQ(e.numberText, expected[i].number);
        EXPECT_EQ(e.icon, expected[i].icon);
        EXPECT_EQ(e.cord, expected[i].cord);
        EXPECT_EQ(e.verdict, expected[i].verdict);
        EXPECT_EQ(e.distanceText, expected[i].distance);
        EXPECT_EQ(e.lossText, expected[i].loss);
    }
    const struct {
        const char* length;
        const char* cord;
    } sections[] = {{"500.00 m", "launch cord"},
                    {"1.000 km", ""},
                    {"300.00 m", ""},
                    {"200.00 m", ""},
                    {"200.00 m", ""},
                    {"10.146 km", ""},
                    {"500.00 m", "receive cord"}};
    ASSERT_EQ(map.sections.size(), std::size(sections));
    for (std::size_t i = 0; i < map.sections.size(); ++i) {
        EXPECT_EQ(map.sections[i].lengthText, sections[i].length) << i;
        EXPECT_EQ(map.sections[i].cordText, sections[i].cord) << i;
        EXPECT_EQ(map.sections[i].cord, *sections[i].cord != '\0') << i;
    }
}

// The line starts at the launch: a first event past 0 m gets a launch mark at 0 m
// without a number, so that the first section has its length; listed out of order,
// the events are drawn by position.
TEST(LinkMap, StartsAtTheLaunchAndRunsByPosition)
{
    const report::LinkMap map = report::linkMap({row(2, "1E9999LS", 2500, 0), row(1, "0F9999LS", 1200, 0.05)}, false);
    ASSERT_EQ(map.events.size(), 3U);
    EXPECT_EQ(map.events[0].icon, LinkIcon::Launch);
    EXPECT_EQ(map.events[0].numberText, "");
    EXPECT_EQ(map.events[0].distanceText, "0.00 m");
    EXPECT_EQ(map.events[1].numberText, "1");
    EXPECT_EQ(map.events[2].icon, LinkIcon::End);
    EXPECT_EQ(map.sections[0].lengthText, "1.200 km");
    EXPECT_EQ(map.sections[1].lengthText, "1.300 km");
    EXPECT_FALSE(map.judged);

    EXPECT_TRUE(report::linkMap(std::vector<report::EventRow>{}, false).events.empty());
    EXPECT_EQ(report::linkMap({row(1, "1F9999LS", 0.004, 0.3)}, false).events.size(), 1U) << "at the start: no mark";
}

// A pair shows its averaged losses and the launch it lists; several wavelengths show
// each event's worst loss and worst result, the table's bends as bends.
TEST(LinkMap, PairsAndWavelengthsShowTheirOwnTables)
{
    report::PairSection pair;
    pair.events = {{1, "Launch", 0, 0.2, 0.3, 0.25, -50, false, false, std::nullopt},
                   {2, "Non-reflective", 1000, 0.10, 0.06, 0.08, std::nullopt, false, false, report::EventResult{}},
                   {3, "End of fibre", 2000, std::nullopt, std::nullopt, std::nullopt, -40, false, true, std::nullopt}};
    const report::LinkMap fromPair = report::linkMap(pair, true);
    ASSERT_EQ(fromPair.events.size(), 3U);
    EXPECT_EQ(fromPair.events[0].icon, LinkIcon::Launch);
    EXPECT_EQ(fromPair.events[0].numberText, "1");
    EXPECT_EQ(fromPair.events[0].lossText, "");
    EXPECT_EQ(fromPair.events[1].lossText, "0.08 dB");
    EXPECT_EQ(fromPair.events[1].verdict, LinkVerdict::Pass);
    EXPECT_EQ(fromPair.events[2].icon, LinkIcon::End);

    report::GroupTable group;
    group.wavelengths = {1310, 1550};
    report::GroupRow splice;
    splice.No = 1;
    splice.Type = "0F9999LS";
    splice.PositionM = 800;
    splice.LossdB = {0.10, 0.72};
    splice.bend = true;
    splice.Result = report::EventResult{false, true, false, true};
    report::GroupRow connector = splice;
    connector.No = 2;
    connector.Type = "1F9999LS";
    connector.PositionM = 1600;
    connector.LossdB = {std::nullopt, 0.35};
    connector.bend = false;
    connector.Result = report::EventResult{};
    group.rows = {splice, connector};
    const report::LinkMap fromGroup = report::linkMap(group, true);
    ASSERT_EQ(fromGroup.events.size(), 3U); // the launch mark, then the two
    EXPECT_EQ(fromGroup.events[1].icon, LinkIcon::Bend);
    EXPECT_EQ(fromGroup.events[1].lossText, "0.72 dB");
    EXPECT_EQ(fromGroup.events[1].verdict, LinkVerdict::Fail);
    EXPECT_EQ(fromGroup.events[2].icon, LinkIcon::Connector);
    EXPECT_EQ(fromGroup.events[2].lossText, "0.35 dB");
    EXPECT_EQ(fromGroup.events[2].verdict, LinkVerdict::Pass);
}

// Labels at about the page's 6 points: 1.2 mm a character, numbers bold a little wider.
const report::LinkMapMetrics kMetrics{
    [](std::string_view text, bool bold) { return static_cast<double>(text.size()) * (bold ? 1.3 : 1.2); }, 3, 1.5};
constexpr double kWidth = 186; // mm, the page between its margins

std::vector<report::EventRow> spread(int count, double spacing, double first)
{
    std::vector<report::EventRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back(row(i + 1, i + 1 == count ? "1E9999LS" : "0F9999LS", first + i * spacing, 0.12));
    return rows;
}

// No label overlaps another in its band, all lie inside the strip, and the icons run
// left to right; how much each shows depends on the room.
TEST(LinkMapLayout, LabelsNeverOverlap)
{
    std::vector<report::EventRow> clustered = spread(15, 1, 0);
    clustered.back().PositionM = 40000; // fourteen within 13 m, the end far away
    const struct {
        const char* name;
        std::vector<report::EventRow> rows;
        bool values; // the distances and losses shown
        int rows2;   // the highest label row used
        bool labels; // any label at all
    } cases[] = {
        {"15 events", spread(15, 1400, 0), true, 1, true},
        {"two events 1 m apart", spread(2, 1, 3000), true, 1, true},
        {"a single event", {row(1, "1E9999LS", 0, 0)}, true, 1, true},
        {"14 events in 13 m, the end far", clustered, true, 1, true},
        {"25 events: two rows", spread(25, 500, 0), true, 2, true},
        {"60 events: the numbers", spread(60, 100, 0), false, 2, true},
        {"300 events: icons alone", spread(300, 10, 0), false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const report::LinkMap map = report::linkMap(c.rows, false);
        const report::LinkMapLayout layout = report::layoutLinkMap(map, kWidth, kMetrics);
        ASSERT_EQ(layout.x.size(), map.events.size());
        EXPECT_EQ(layout.values, c.values);
        EXPECT_EQ(*std::max_element(layout.row.begin(), layout.row.end()), c.rows2);
        EXPECT_EQ(!layout.spans.empty(), c.labels);
        for (std::size_t i = 1; i < layout.x.size(); ++i)
            EXPECT_GT(layout.x[i], layout.x[i - 1]);
        for (const auto& s : layout.spans) {
            EXPECT_GE(s.left, -1e-9);
            EXPECT_LE(s.right, kWidth + 1e-9);
        }
        for (std::size_t i = 0; i < layout.spans.size(); ++i)
            for (std::size_t j = i + 1; j < layout.spans.size(); ++j) {
                const auto& a = layout.spans[i];
                const auto& b = layout.spans[j];
                if (a.band == b.band) {
                    EXPECT_TRUE(a.right <= b.left || b.right <= a.left)
                        << "band " << a.band << ": " << a.left << "-" << a.right << " and " << b.left << "-" << b.right;
                }
            }
    }
}

// Room left over goes to the longer sections: a 20 km section is drawn longer than a
// 1 km one, and the 100 m one keeps its labels' room; a cord is named where it fits.
TEST(LinkMapLayout, LongerSectionsReadLongerAndCordsAreNamed)
{
    std::vector<report::EventRow> rows = {row(1, "1F9999LS", 0, 0.2), row(2, "1F9999LS", 1000, 0.3),
                                          row(3, "0F9999LS", 21000, 0.1), row(4, "1E9999LS", 21100, 0)};
    rows[0].Place = RowPlace::LaunchCord;
    const report::LinkMap map = report::linkMap(rows, false);
    const report::LinkMapLayout layout = report::layoutLinkMap(map, kWidth, kMetrics);
    ASSERT_EQ(layout.x.size(), 4U);
    EXPECT_GT(layout.x[2] - layout.x[1], 3 * (layout.x[1] - layout.x[0]));
    EXPECT_EQ(layout.sectionTexts[0], "launch cord 1.000 km");
    EXPECT_EQ(layout.sectionTexts[1], "20.000 km");
    EXPECT_EQ(layout.sectionTexts[2], "100.00 m");
}

// The page: the map's title between the plot and the event list, with each drawn
// event's number, distance and loss.
TEST(LinkMapPage, IsDrawnBetweenThePlotAndTheEventList)
{
    if (!pdftest::haveTool("pdftotext"))
        GTEST_SKIP() << "poppler-utils are not installed";
    report::ReportPage page;
    page.plot = report::encodeForPage(pdftest::testPlot());
    page.recordTime = QDateTime(QDate(2024, 5, 6), QTime(7, 8), Qt::UTC);
    page.events = sampleRows();
    page.verdict = report::PageVerdict{false, "FAIL: splice loss", "ACME"};
    page.linkMap = report::linkMap(page);
    const std::string path = (std::filesystem::path(::testing::TempDir()) / "linkMap.pdf").string();
    ASSERT_EQ(report::writeReportPage(path, page), std::nullopt);
    const std::string text = pdftest::runTool("pdftotext -layout -f 1 -l 1 '" + path + "' -").value_or("");
    const auto curve = text.find("Curve Trace");
    const auto map = text.find("Link Map");
    const auto list = text.find("Event List");
    ASSERT_NE(map, std::string::npos) << text;
    EXPECT_LT(curve, map);
    EXPECT_LT(map, list);
    const std::string strip = text.substr(map, list - map);
    for (const char* expected : {"launch cord", "12.346 km", "12.846 km", "1.500 km", "0.31 dB", "-0.12 dB", "0.60 dB",
                                 "10.146 km", "connector", "splice", "gainer", "bend", "end"})
        EXPECT_NE(strip.find(expected), std::string::npos) << expected << "\n" << strip;
    // The ghost (2,100 m) and the row after the end (13,000 m) are not on the map.
    EXPECT_EQ(strip.find("2.100 km"), std::string::npos);
    EXPECT_EQ(strip.find("13.000 km"), std::string::npos);
}

} // namespace
