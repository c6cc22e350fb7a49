/*
 * Checks how decoded OTDR traces become summary rows, how limits turn a row into a verdict, and
 * how rows are written as CSV and JSON, along with the search for the fibre's end and the
 * gathering of trace files. Most tests build a SorResult in memory with event() and trace(), pass
 * it to summarize() and compare the row, the verdict or the text. The folder test works on real
 * files in a temporary directory, and the last test decodes a generated trace, because the
 * analysis needs samples to find events in. No test depends on another's result.
 */
#include "summary/traceSummary.h"

#include "sor/fiberEnd.h"
#include "support/demoTrace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Takes the position in metres and stores it scaled by kScaledPerMetre, the unit EventLocM holds.
// A reflectance of nullopt means that none was measured, which differs from a measured 0.
sor::OTDREvent event(double metres, std::string type, double splice, std::optional<double> reflectance)
{
    sor::OTDREvent e;
    e.EventLocM = metres * sor::kScaledPerMetre;
    e.EventType = std::move(type);
    e.SpliceLoss = splice;
    e.RefLoss = reflectance;
    return e;
}

// Numbers the events from 1 in the order given, not by distance, so a test can store a far event
// before a near one. The record holds no samples, only events and a few parameters.
sor::SorResult trace(std::vector<sor::OTDREvent> events, std::optional<double> totalLoss = std::nullopt)
{
    sor::SorResult r;
    r.record.GeneralParams.FiberID = "F7";
    r.record.GeneralParams.OTDRWavelength = "1550";
    r.record.FixedParams.PulseWidth = {100};
    r.record.TotalLoss = totalLoss;
    std::int64_t n = 1;
    for (auto& e : events) {
        // The number is set before the move, and the map key is the same number; n++ advances only
        // after the key has been used.
        e.EventNumber = n;
        r.record.Events[n++] = std::move(e);
    }
    return r;
}

} // namespace

// An event ends the fibre by the second character of its type: E in either case, or D for an end
// the user moved. In the two-ends case the event at 2000 m has number 1 and the one at 1500 m
// number 2, so 1500 shows that distance decides and not the number. A NaN position gives no end at
// all.
TEST(FiberEnd, NearestEndOfFiberEventInAnyCase)
{
    const struct {
        const char* name;
        std::vector<sor::OTDREvent> events;
        std::optional<double> metres;
    } cases[] = {
        {"none", {event(100, "0F9999LS", 0, std::nullopt)}, std::nullopt},
        {"one E", {event(100, "0F9999LS", 0, std::nullopt), event(3739.23, "1E9999LS", 0, std::nullopt)}, 3739.23},
        {"events after the end",
         {event(500, "1E99992P", 0, std::nullopt), event(900, "0F9999LS", 0, std::nullopt)},
         500},
        {"two ends: the nearest",
         {event(2000, "1E9999LS", 0, std::nullopt), event(1500, "0e9999LS", 0, std::nullopt)},
         1500},
        {"end moved by the user", {event(1166.91, "0D9999LS", 0, std::nullopt)}, 1166.91},
        {"unknown position", {event(std::nan(""), "1E9999LS", 0, std::nullopt)}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = sor::fiberEndMetres(trace(c.events).record);
        // Stops the test when only one side has a value; past this line, value_or(0) compares 0
        // with 0 where both are empty.
        ASSERT_EQ(got.has_value(), c.metres.has_value()) << c.name;
        EXPECT_NEAR(got.value_or(0), c.metres.value_or(0), 1e-9) << c.name;
    }
}

TEST(Summary, WorstValuesAndThresholdsMarkExactlyWhatExceeds)
{
    // The launch's and the end's values are higher than any of the link's: were they
    // counted, the worst values would be theirs.
    const auto loaded = trace({event(0, "1F9999LS", 0.70, -20.0), event(1200, "0F9999LS", 0.62, std::nullopt),
                               event(2500, "1F9999LS", 0.20, -31.5), event(3000, "1E9999LS", 18.5, -14.2)},
                              2.43);
    // Each limits list reads splice loss, reflectance, total loss, end reflectance. A limit left
    // empty is not checked, and with no limit at all the verdict is empty rather than "pass".
    const std::optional<double> none;
    const struct {
        const char* name;
        summary::Thresholds limits;
        bool splice, reflectance, total, end;
        const char* verdict;
    } cases[] = {
        {"no limits", {}, false, false, false, false, ""},
        {"splice over", {0.5, none, none, none}, true, false, false, false, "fail: splice loss"},
        {"splice at the limit passes", {0.62, none, none, none}, false, false, false, false, "pass"},
        {"reflectance over", {none, -35.0, none, none}, false, true, false, false, "fail: reflectance"},
        {"reflectance under", {none, -30.0, none, none}, false, false, false, false, "pass"},
        {"end reflectance over", {none, none, none, -20.0}, false, false, false, true, "fail: end reflectance"},
        {"end reflectance under", {none, none, none, -14.0}, false, false, false, false, "pass"},
        {"all over",
         {0.1, -50.0, 1.0, -40.0},
         true,
         true,
         true,
         true,
         "fail: splice loss, reflectance, total loss, end reflectance"},
    };
    // A value fails only when it is greater than its limit, so 0.62 against 0.62 passes.
    // Reflectances are negative and the one nearer zero is worse: -31.5 exceeds -35.0 and fails,
    // but stays under -30.0 and passes. The end's -14.2 is held against its own limit only,
    // failing at -20.0 and passing at -14.0.
    for (const auto& c : cases) {
        const summary::SummaryRow row = summary::summarize("/data/cable/f7.sor", loaded, c.limits);
        EXPECT_EQ(row.file, "f7.sor");
        EXPECT_EQ(row.fiberNo, "F7");
        EXPECT_EQ(row.events, 4u) << "every stored event, counted or not";
        // Of the two link events, the one at 1200 m gives the worst splice loss and the one at
        // 2500 m the worst reflectance, so the two worst values need not come from the same event.
        EXPECT_DOUBLE_EQ(*row.worstSpliceLoss, 0.62);
        EXPECT_DOUBLE_EQ(*row.worstReflectance, -31.5);
        EXPECT_DOUBLE_EQ(*row.endReflectance, -14.2);
        EXPECT_DOUBLE_EQ(*row.fiberLength, 3000);
        EXPECT_EQ(row.spliceFails, c.splice) << c.name;
        EXPECT_EQ(row.reflectanceFails, c.reflectance) << c.name;
        EXPECT_EQ(row.totalLossFails, c.total) << c.name;
        EXPECT_EQ(row.endReflectanceFails, c.end) << c.name;
        EXPECT_EQ(summary::verdict(row, c.limits), c.verdict) << c.name;
    }
}

TEST(Summary, UnreadableTraceIsARowThatSaysWhy)
{
    sor::SorResult failed;
    failed.error = "/data/x.sor: No such file or directory";
    // The decoder's message starts with the path, which the row already shows as its file, so
    // summarize() is expected to keep only the reason after it.
    const auto row = summary::summarize("/data/x.sor", failed, {});
    ASSERT_TRUE(row.error.has_value());
    EXPECT_EQ(*row.error, "No such file or directory");
    EXPECT_EQ(summary::verdict(row, {}), "failed: No such file or directory");
    const std::string csv = summary::summaryCsv({row}, {});
    // The leading newline ties the match to the start of a line after the header. The value cells
    // stay empty, and the verdict column carries the reason, so a failed trace still takes a full
    // row.
    EXPECT_NE(csv.find("\nx.sor,,,,,,,,,,,,,,,,failed: No such file or directory,,\n"), std::string::npos) << csv;
}

TEST(Summary, CsvQuotesAndJsonNulls)
{
    // Past the 100 ns pulse's 10.2 m at the start, where it would be the launch.
    auto loaded = trace({event(100, "0F9999LS", 0.1, std::nullopt)});
    // A comma and quotes in one value exercise both escapings: CSV wraps the cell in quotes and
    // doubles the inner ones, while JSON puts a backslash before them.
    loaded.record.GeneralParams.FiberID = "A, \"B\"";
    const auto row = summary::summarize("t.sor", loaded, {});
    const std::string csv = summary::summaryCsv({row}, {});
    EXPECT_NE(csv.find("t.sor,\"A, \"\"B\"\"\",1550,100.00,,,1,0.10,,,,0.00,,,,,,,\n"), std::string::npos) << csv;
    const std::string json = summary::summaryJson({row}, {});
    // The only event is a splice without reflectance, so neither a fibre end nor a worst
    // reflectance exists. Both must be null, since a 0 would read as a measured value.
    EXPECT_NE(json.find("\"fiber_length_m\":null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"worst_reflectance_db\":null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"bends\":null"), std::string::npos) << json; // one wavelength of the fibre
    EXPECT_NE(json.find("\"fiber\":\"A, \\\"B\\\"\""), std::string::npos) << json;
}

TEST(Summary, CsvCellsThatSpreadsheetsWouldEvaluateStayText)
{
    // A cell that begins with =, +, - or @ gets an apostrophe in front. It is added before the CSV
    // quoting and so lands inside the quotes: =HYPERLINK("x") becomes "'=HYPERLINK(""x"")". Only
    // the first character counts, which is why F-099 stays as it is.
    const struct {
        std::string fiberId;
        std::string cell;
    } cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"F-099", "F-099"},
    };
    for (const auto& c : cases) {
        auto loaded = trace({event(10, "0F9999LS", 0.1, 0)});
        loaded.record.GeneralParams.FiberID = c.fiberId;
        // The file name starts with = as well, to show that the rule covers the file column and
        // not just the fibre's.
        const std::string csv = summary::summaryCsv({summary::summarize("=x.sor", loaded, {})}, {});
        EXPECT_NE(csv.find("\n'=x.sor," + c.cell + ",1550,"), std::string::npos) << csv;
    }
}

TEST(Summary, FoldersGiveTheirTracesInNameOrder)
{
    // The process id keeps test runs at the same time out of each other's folder; remove_all
    // clears what an earlier run with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("tracelume-summary-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    // The files are created out of name order and with the extension in mixed case. notes.txt must
    // be passed over, and sub/d.sor may turn up only in the recursive search.
    for (const char* name : {"b.SOR", "a.sor", "c.Sor", "notes.txt", "sub/d.sor"})
        std::ofstream(dir / name) << "x";
    const auto flat = summary::collectTraces({dir.string()}, false);
    ASSERT_EQ(flat.files.size(), 3u);
    EXPECT_EQ(fs::path(flat.files[0]).filename(), "a.sor");
    EXPECT_EQ(fs::path(flat.files[1]).filename(), "b.SOR");
    EXPECT_EQ(fs::path(flat.files[2]).filename(), "c.Sor");
    EXPECT_TRUE(flat.unreadable.empty());

    // A path that does not exist is reported with its reason and does not stop the rest: the three
    // files and the one in sub are still found.
    const auto deep = summary::collectTraces({dir.string(), (dir / "missing.sor").string()}, true);
    EXPECT_EQ(deep.files.size(), 4u);
    ASSERT_EQ(deep.unreadable.size(), 1u);
    EXPECT_TRUE(deep.unreadable[0].path.ends_with("missing.sor")) << deep.unreadable[0].path;
    EXPECT_EQ(deep.unreadable[0].reason, "No such file or directory");
    fs::remove_all(dir);
}

// The row takes the events chosen: a trace without key events is summed from its
// analysis unless the stored events are asked for; the numbers are the demo fibre's.
TEST(Summary, ValuesFromTheChosenEvents)
{
    const sor::SorResult bare = sor::DecodeSor(sortest::demoTraceWithoutEvents(), "bare.sor");
    ASSERT_FALSE(bare.error);
    // With the stored events as the source, an empty event list leaves the values unset instead of
    // falling back on the analysis.
    const summary::SummaryRow stored =
        summary::summarize("bare.sor", bare, {}, text::Encoding::Automatic, {analysis::EventSource::Stored, {}});
    EXPECT_EQ(stored.events, 0u);
    EXPECT_FALSE(stored.totalLoss);
    EXPECT_FALSE(stored.fiberLength);
    EXPECT_FALSE(stored.worstSpliceLoss);

    summary::Thresholds limits;
    // The limit lies between the demo fibre's two losses, 0.07 dB at the splice and 0.42 dB at the
    // connector.
    limits.maxSpliceLoss = 0.3; // the 0.42 dB connector exceeds it
    const summary::SummaryRow analysed = summary::summarize("bare.sor", bare, limits);
    EXPECT_EQ(analysed.events, 4u); // launch, splice, connector, end
    ASSERT_TRUE(analysed.totalLoss && analysed.fiberLength && analysed.worstSpliceLoss);
    // The model's total is 0.19 dB/km over 10.21 km, about 1.94 dB, plus 0.07 and 0.42, which
    // makes 2.43. The tolerances leave room for the trace's noise and its sample spacing of about
    // 2 m.
    EXPECT_NEAR(*analysed.totalLoss, 2.43, 0.05);
    EXPECT_NEAR(*analysed.fiberLength, 10210, 10);
    EXPECT_NEAR(*analysed.worstSpliceLoss, 0.42, 0.02);
    EXPECT_TRUE(analysed.spliceFails);
    EXPECT_TRUE(bare.record.Events.empty()) << "the caller's record stays as read";
}
