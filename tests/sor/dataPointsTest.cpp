/*
 * Checks how stored samples become distance and level pairs, and which event marks the end of the
 * fibre. The sample tests build a file with a DataPts block, decode it, then replace the sample
 * counts and resolutions in a copy of the record and compute the points again. The fibre tests
 * skip decoding and fill the events of an empty record by hand. Both are driven by tables whose
 * row names appear in the failure messages.
 */
#include "sor/fiberEnd.h"
#include "support/sorBuilder.h"
#include "testUtil.h"

#include <limits>

using namespace sortest;

namespace {

using Points = std::vector<std::pair<double, double>>;

// Decodes `samples` with the given sample counts and resolutions set directly.
Points pointsFor(const std::vector<std::uint16_t>& samples, std::vector<std::int64_t> counts,
                 std::vector<double> resolutions, std::string* log = nullptr, std::uint16_t scaleFactor = 1000)
{
    Decoded d = decode(SorBuilder().add("DataPts", dataPtsBody(samples, scaleFactor)).build());
    // Works on a copy of the decoded record, so counts and resolutions can be set to combinations
    // the builder was not asked for.
    sor::OtdrRawData r = d.result.record;
    r.FixedParams.SampleQTY = std::move(counts);
    r.FixedParams.Resolution = std::move(resolutions);
    // Dropped so that the points returned come from the call below, not from decode.
    r.DataPoints.clear();
    std::vector<sor::Warning> warnings;
    r.getDataPoints(warnings);
    if (log)
        *log = joinLines(warnings);
    return r.DataPoints;
}

} // namespace

TEST(DataPoints, Cases)
{
    const struct {
        const char* name;
        std::vector<std::uint16_t> samples;
        std::vector<std::int64_t> counts;
        std::vector<double> resolutions;
        // Pairs of distance and level, where a stored 1000 reads as -1. The step after a sample is
        // its own pulse width's resolution: counts {2, 2} with steps {1, 3} give 0, 1, 2, 5.
        // Samples beyond the announced counts go on with the last resolution, as in 0, 1, 4, 7.
        // Rounding applies to the running sum, not to the step: steps of 0.0004 reach 0.0008,
        // shown as 0.001, where a rounded step would stay at 0.
        Points expected;
    } cases[] = {
        {"levels and steps", {0, 1000, 30000}, {3}, {10.5}, {{0, 0}, {10.5, -1}, {21, -30}}},
        {"two pulse widths", {1, 2, 3, 4}, {2, 2}, {1, 3}, {{0, -0.001}, {1, -0.002}, {2, -0.003}, {5, -0.004}}},
        {"x rounded to 3 decimals", {0, 0, 0, 0, 0}, {5}, {4e-4}, {{0, 0}, {0, 0}, {0.001, 0}, {0.001, 0}, {0.002, 0}}},
        // The block's own header counts 3: the third sample is kept (it once was dropped).
        {"fewer announced than stored", {1, 2, 3}, {2}, {1}, {{0, -0.001}, {1, -0.002}, {2, -0.003}}},
        {"more stored, two pulse widths",
         {1, 2, 3, 4},
         {1, 1},
         {1, 3},
         {{0, -0.001}, {1, -0.002}, {4, -0.003}, {7, -0.004}}},
        {"no fixed parameters", {1, 2, 3}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        Points got = pointsFor(c.samples, c.counts, c.resolutions);
        // Fatal, because the loop below indexes both lists by the same i.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(got[i].first, c.expected[i].first) << c.name << " x" << i;
            EXPECT_DOUBLE_EQ(got[i].second, c.expected[i].second) << c.name << " y" << i;
        }
    }
}

TEST(DataPoints, LevelsUseTheBlocksScaleFactor)
{
    const struct {
        std::uint16_t factor;
        // The factor counts in thousandths: with 1470, 3333 becomes 3333 * 1.47 = 4899.51, that is
        // -4.89951, rounded to -4.9. Rounding before scaling could lose digits.
        double levels[2]; // of the stored 10000 and 3333, rounded to 0.001 dB after scaling
    } cases[] = {
        {1000, {-10.0, -3.333}}, // 1.0: the stored values as they are
        {0, {-10.0, -3.333}},    // no factor: read as stored
        {1470, {-14.7, -4.9}},
        {2000, {-20.0, -6.666}},
    };
    for (const auto& c : cases) {
        Points got = pointsFor({10000, 3333}, {2}, {1}, nullptr, c.factor);
        ASSERT_EQ(got.size(), 2u) << c.factor;
        EXPECT_DOUBLE_EQ(got[0].second, c.levels[0]) << c.factor;
        EXPECT_DOUBLE_EQ(got[1].second, c.levels[1]) << c.factor;
    }
}

TEST(DataPoints, AnAbsurdCountStopsAtTheBlocksEnd)
{
    std::string log;
    // 65535 pulse widths of 2^32 - 1 samples each would be 2.8e14 iterations.
    Points got =
        pointsFor({5, 6}, std::vector<std::int64_t>(65535, 4294967295LL), std::vector<double>(65535, 1.0), &log);
    // Just the two stored samples come back, and the shortfall is reported as a warning. The loop
    // has to end with the data, not with the announced count, or this test would not finish in any
    // useful time.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[1].second, -0.006);
    EXPECT_TRUE(contains(log, "DataPts section is truncated")) << log;
}

// An event ends the fibre when the second character of its code is E or D, in either case. Among
// several, the smallest distance wins, not the lowest event number: ends at 300 and 200 give 200.
// An end whose position is NaN is passed over, and codes too short to hold a full type are no end.
TEST(FiberLength, OneRuleForTheEndOfFibre)
{
    // Events 1..3 at 100, 200 and 300 m; the codes say which ones end the fibre.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<std::string> types;
        std::vector<double> metres;
        std::optional<double> end; // metres
    } cases[] = {
        {"E", {"0F9999LS", "0F9999LS", "1E9999LS"}, {100, 200, 300}, 300},
        {"e, lower case", {"0f9999LS", "1e9999LS", "0f9999LS"}, {100, 200, 300}, 200},
        {"D, moved by the user", {"0F9999LS", "0F9999LS", "1D9999LS"}, {100, 200, 300}, 300},
        {"d", {"0F9999LS", "0d9999LS", "0F9999LS"}, {100, 200, 300}, 200},
        {"several: the nearest", {"1E9999LS", "0F9999LS", "1D9999LS"}, {300, 100, 200}, 200},
        {"events after the end", {"0F9999LS", "2E9999LS", "1F9999LS"}, {100, 200, 300}, 200},
        {"none", {"0F9999LS", "0A9999LS", "0O9999LS"}, {100, 200, 300}, std::nullopt},
        {"E elsewhere in the code", {"E0F999LS", "0FEXXXLS", "0F99E9LS"}, {100, 200, 300}, std::nullopt},
        {"an end without a position", {"1E9999LS", "0F9999LS", "1E9999LS"}, {nan, 200, 300}, 300},
        {"too short a code", {"E", "", "0F"}, {100, 200, 300}, std::nullopt},
    };
    for (const auto& c : cases) {
        sor::OtdrRawData r;
        for (std::size_t i = 0; i < c.types.size(); ++i) {
            // Events are keyed by their number, which starts at 1, while the table's rows start at
            // 0.
            sor::OTDREvent& e = r.Events[static_cast<std::int64_t>(i + 1)];
            e.EventNumber = static_cast<std::int64_t>(i + 1);
            e.EventType = c.types[i];
            // Event positions are kept in scaled units, so the table's metres are converted here.
            // NaN stays NaN through the multiplication.
            e.EventLocM = c.metres[i] * sor::kScaledPerMetre;
        }
        r.getFiberLength();
        // fiberEndMetres answers in metres and FiberLength in scaled units, hence the factor in
        // the next check. Without an end both must be nullopt rather than 0.
        EXPECT_EQ(sor::fiberEndMetres(r), c.end) << c.name;
        // The record's length (the dump's) is the same event's position.
        EXPECT_EQ(r.FiberLength, c.end ? std::optional(*c.end * sor::kScaledPerMetre) : std::nullopt) << c.name;
    }
}
