#include "report/eventType.h"
#include "report/report.h"
#include "support/pdfTestSupport.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

constexpr double kTolerance = 1e-6;
constexpr double kLine = 1.2 * 10 * 25.4 / 72; // value line height at 10 pt, about 4.23 mm
constexpr double kLabel = 4;                   // mm, the label's line

void setUpPage(pdf::Document& doc)
{
    doc.setMargins(12, 12, 12);
    doc.setAutoPageBreak(true, 12);
    doc.addPage();
}

struct BoxCase {
    const char* name;
    std::string value;
    double width; // mm
    int lines;    // value lines drawn
};

class LabeledBoxTest : public testing::TestWithParam<BoxCase> {};

TEST_P(LabeledBoxTest, HeightCountsTheValueLinesAndPositionIsRestored)
{
    pdf::Document doc;
    setUpPage(doc);
    doc.setXY(30, 50);
    const double height = report::drawLabeledBox(doc, "Label", GetParam().value, GetParam().width);
    EXPECT_NEAR(height, kLabel + GetParam().lines * kLine, kTolerance);
    EXPECT_NEAR(doc.x(), 30, kTolerance);
    EXPECT_NEAR(doc.y(), 50, kTolerance);
    EXPECT_EQ(doc.fontSizePt(), 10);
    EXPECT_FALSE(doc.fontBold());
    EXPECT_EQ(doc.pageCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, LabeledBoxTest,
                         testing::Values(BoxCase{"EmptyValue", "", 90, 1},
                                         BoxCase{"SingleLine", "Stadtwerke Musterstadt", 90, 1},
                                         BoxCase{"TwoInnerLineFeeds", "first\nsecond\nthird", 90, 3},
                                         BoxCase{"TrailingLineFeedsAddNothing", "value\n\n\n", 90, 1},
                                         BoxCase{"WrappedAtSpaces", "aaaa aaaa aaaa aaaa", 30, 2},
                                         // Helvetica "W" is 944/1000 em: eleven fit into the 38 mm inside a 40
                                         // mm box at 10 pt.
                                         BoxCase{"WordWiderThanBox", std::string(66, 'W'), 40, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InfoGrid, RowsShareTheirTopAndTheNextRowStartsBelowTheTallerBox)
{
    pdf::Document doc;
    setUpPage(doc);
    doc.setY(24);
    report::drawInfoGrid(doc, {{{"Left", "one\ntwo\nthree"}, {"Right", "one"}}});
    EXPECT_NEAR(doc.y(), 24 + kLabel + 3 * kLine + 1, kTolerance);
    EXPECT_NEAR(doc.x(), 12, kTolerance);
    report::drawInfoGrid(doc, {{{"Full width", "x"}}, {{"Empty", ""}, {"Empty", ""}}});
    EXPECT_NEAR(doc.y(), 24 + kLabel + 3 * kLine + 1 + 2 * (kLabel + kLine + 1), kTolerance);
}

TEST(KVColumns, ThreePairsInTwoColumnsMakeTwoRows)
{
    pdf::Document doc;
    setUpPage(doc);
    doc.setY(100);
    report::drawKVColumns(doc, {{"A", "1"}, {"B", "2\n3"}, {"C", "4"}}, 2);
    EXPECT_NEAR(doc.y(), 100 + (kLabel + 2 * kLine + 1) + (kLabel + kLine + 1), kTolerance);
}

TEST(InfoGrid, RowThatWouldStraddleTheBreakLineMovesWhole)
{
    pdf::Document doc;
    setUpPage(doc);
    doc.setY(275); // a two-line row needs 4 + 2 * 4.23 mm: past the line at 285 mm
    report::drawInfoGrid(doc, {{{"Left", "a\nb"}, {"Right", "c"}}});
    EXPECT_EQ(doc.pageCount(), 2);
    EXPECT_NEAR(doc.y(), 12 + kLabel + 2 * kLine + 1, kTolerance);
}

TEST(InfoGrid, BoxTallerThanAPageRunsOnWithoutOverlap)
{
    pdf::Document doc;
    setUpPage(doc);
    doc.setY(200);
    std::string value;
    for (int i = 0; i < 100; ++i)
        value += "line\n";
    report::drawInfoGrid(doc, {{{"Remarks", value}}, {{"After", "x"}}});
    EXPECT_EQ(doc.pageCount(), 3);
    // 100 lines from y = 204: 19 on the first page, 64 on the second, 17 on the third;
    // the next row starts 1 mm below the last of them.
    EXPECT_NEAR(doc.y(), 12 + 17 * kLine + 1 + kLabel + kLine + 1, kTolerance);
}

TEST(EventTable, HeaderAndRowsAdvanceByTheirHeights)
{
    for (int rows : {0, 10}) {
        pdf::Document doc;
        setUpPage(doc);
        doc.setY(100);
        report::drawEventTable(doc, pdftest::testEvents(rows));
        EXPECT_NEAR(doc.y(), 100 + 7 + rows * 5, kTolerance) << rows;
        EXPECT_NEAR(doc.x(), 12, kTolerance);
        EXPECT_EQ(doc.fontSizePt(), 10);
    }
}

TEST(EventTable, RowsContinueOnANewPageUnderTheHeaderAgain)
{
    const struct {
        double top;
        double tail; // mm that must follow the last rows
        int pages;
        double end;
    } cases[] = {
        {250, 0, 2, 12 + 7 + 5 * 5},     // header ends at 257; five rows fit up to 282, five follow the new header
        {273, 0, 2, 12 + 7 + 9 * 5},     // header and one row end exactly at the break line at 285
        {274, 0, 2, 12 + 7 + 10 * 5},    // the header would stand alone: all of it moves
        {100, 128, 1, 100 + 7 + 10 * 5}, // the rows end at 157: the tail fits under them up to 285
        {100, 129, 2, 12 + 7 + 3 * 5},   // it does not: the last three rows go to the next page with it
        {250, 129, 2, 12 + 7 + 5 * 5},   // the rows break anyway, and the tail fits under the last ones
        {100, 300, 1, 100 + 7 + 10 * 5}, // a tail no page holds with them keeps the rows where they are
    };
    for (const auto& c : cases) {
        pdf::Document doc;
        setUpPage(doc);
        doc.setY(c.top);
        report::drawEventTable(doc, pdftest::testEvents(10), false, c.tail);
        EXPECT_EQ(doc.pageCount(), c.pages) << c.top << " " << c.tail;
        EXPECT_NEAR(doc.y(), c.end, kTolerance) << c.top << " " << c.tail;
    }
}

struct FixedCase {
    double value;
    const char* text;
};

TEST(EventTable, NumbersInFixedNotationWithTwoDecimals)
{
    const FixedCase cases[] = {{0, "0.00"},       {2.5, "2.50"},    {-4.5, "-4.50"},
                               {0.125, "0.12"}, // exact tie: to even
                               {0.375, "0.38"},   {-0.001, "0.00"}, {1234567.891, "1234567.89"},
                               {1.005, "1.00"}, // 1.005 lies below the tie in binary
                               {-1e-300, "0.00"}, {-0.0, "0.00"},   {-0.006, "-0.01"}};
    for (const auto& c : cases)
        EXPECT_EQ(report::formatFixed2(c.value), c.text) << c.value;
}

TEST(Image, FullWidthFourToOneIsPlacedAtTheLeftMargin)
{
    pdf::Document doc;
    doc.setCompression(false); // before the page, whose content stream it governs
    setUpPage(doc);
    doc.setY(90);
    report::addImageFromImage(doc, pdftest::testPlot(), 0, 90);
    // 595.28 pt is 210.0016 mm, so the usable width is a hair over 186 mm.
    EXPECT_NEAR(doc.y(), 90 + 46.5 + 2, 0.001);
    QByteArray bytes;
    ASSERT_EQ(doc.toBytes(bytes), std::nullopt);
    // The placement matrix: width 0 0 height x y cm, in points from the bottom-left.
    const std::string content = bytes.toStdString();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(content, m, std::regex(R"(([\d.]+) 0 0 ([\d.]+) ([\d.]+) ([\d.]+) cm)")));
    const double k = 72 / 25.4;
    EXPECT_NEAR(std::stod(m[1]), 186 * k, 0.01);
    EXPECT_NEAR(std::stod(m[2]), 46.5 * k, 0.01);
    EXPECT_NEAR(std::stod(m[3]), 12 * k, 0.01);
    EXPECT_NEAR(std::stod(m[4]), 841.89 - (90 + 46.5) * k, 0.01);
}

TEST(Image, LeftOutWhenEmptyAndCappedByMaximumHeight)
{
    pdf::Document doc;
    setUpPage(doc);
    doc.setY(50);
    report::addImageFromImage(doc, QImage(), 0, 90);
    EXPECT_NEAR(doc.y(), 50, kTolerance);
    report::addImageFromImage(doc, QImage(100, 200, QImage::Format_RGB32), 0, 90); // 1:2 would be 372 mm high
    EXPECT_NEAR(doc.y(), 50 + 90 + 2, kTolerance);
    EXPECT_EQ(doc.error(), std::nullopt);
}

} // namespace

// Off the link a row is typed by its place, greyed and unjudged; the end's row has no loss.
TEST(EventType, RowsOffTheLinkAndTheEndsLoss)
{
    using report::RowPlace;
    const struct {
        RowPlace place;
        bool ghost;
        const char* word;
        bool greyed;
    } cases[] = {
        {RowPlace::Link, false, "Reflective", false},       {RowPlace::Link, true, "ghost", true},
        {RowPlace::LaunchCord, false, "launch cord", true}, {RowPlace::ReceiveCord, false, "receive cord", true},
        {RowPlace::AfterEnd, false, "after the end", true}, {RowPlace::AfterEnd, true, "after the end", true},
    };
    for (const auto& c : cases) {
        report::EventRow row{1, "1F9999LS", 100, 0.3, -40.0};
        row.Ghost = c.ghost;
        row.Place = c.place;
        EXPECT_EQ(report::rowWord(row), c.word);
        EXPECT_EQ(report::isGreyed(row), c.greyed) << c.word;
    }
    EXPECT_EQ(report::lossCell("1E9999LS", 22.82), "");
    EXPECT_EQ(report::lossCell("0D9999LS", 13.68), "");
    EXPECT_EQ(report::lossCell("0F9999LS", 0.12), "0.12");
    EXPECT_EQ(report::lossCell("0F9999LS", -0.001), "0.00");
    EXPECT_EQ(report::lossCell("0F9999LS", std::nullopt), "");
}

TEST(EventType, WordsForTheStoredCode)
{
    const struct {
        const char* code;
        double loss;
        const char* word;
    } cases[] = {
        {"0F9999LS", 0.12, "Non-reflective"},
        {"0F99992P", 0, "Non-reflective"},
        {"0A9999LS", -0.08, "Gainer"},
        {"0F9999LS", -0.005, "Gainer"},         // prints as -0.01
        {"0F9999LS", -0.004, "Non-reflective"}, // prints as 0.00
        {"1F9999LS", 0.3, "Reflective"},
        {"1A9999LS", -0.2, "Reflective"}, // a reflection is never a gainer
        {"2F9999LS", 0.5, "Reflective (saturated)"},
        {"1E9999LS", 0, "End of fibre"},
        {"0e9999LS", 0, "End of fibre"},
        {"1D9999LS", 0, "End of fibre"}, // the end, moved by the user
        {"2E99992P", 0, "End of fibre (saturated)"},
        {"0O9999LS", 0.1, "Non-reflective"},
        {"", 0, ""},
        {"X", 0, ""},
        {"Spleiß", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(report::eventTypeWord(c.code, c.loss), c.word) << c.code;
}

TEST(FiberLink, AverageAttenuationIsTheLossOverTheLength)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        std::optional<double> loss;   // dB
        std::optional<double> length; // m
        const char* expected;
    } cases[] = {
        {2.43, 4821.5, "0.504 dB/km"},
        {6.8, 17000, "0.400 dB/km"},
        // The values as the page prints them, 0.58 dB and 3,734.42 m: not 0.154 dB/km.
        {0.5762, 3734.4249, "0.155 dB/km"},
        {2.43, 0.004, ""}, // 0.00 m
        {std::nullopt, 4821.5, ""},
        {2.43, std::nullopt, ""},
        {2.43, 0, ""},
        {2.43, -5, ""},
        {kInf, 1000, ""},
        {2.43, std::nan(""), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(report::averageAttenuation(c.loss, c.length), c.expected)
            << c.loss.value_or(-1) << " / " << c.length.value_or(-1);
}

TEST(Footer, InstrumentNamesThePartsItHas)
{
    EXPECT_EQ(report::instrumentText("EXFO", "FTB-7400", "734", "FTB-7200D", "12"),
              "EXFO FTB-7400 SN 734, module FTB-7200D SN 12");
    EXPECT_EQ(report::instrumentText("Anritsu", "MT9085", "", "", ""), "Anritsu MT9085");
    EXPECT_EQ(report::instrumentText("", "", "", "M1", ""), "module M1");
    EXPECT_EQ(report::instrumentText("", "", "", "", ""), "");
}
