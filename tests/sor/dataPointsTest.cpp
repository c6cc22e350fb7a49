#include "sor/diagnostics.h"
#include "support/sorBuilder.h"
#include "testUtil.h"

using namespace sortest;

namespace {

using Points = std::vector<std::pair<double, double>>;

// Decodes `samples` with the given sample counts and resolutions set directly.
Points pointsFor(const std::vector<std::uint16_t>& samples, std::vector<std::int64_t> counts,
                 std::vector<double> resolutions, std::string* log = nullptr, std::uint16_t scaleFactor = 1000)
{
    Decoded d = decode(SorBuilder().add("DataPts", dataPtsBody(samples, scaleFactor)).build());
    sor::OtdrRawData r = d.result.record;
    r.FixedParams.SampleQTY = std::move(counts);
    r.FixedParams.Resolution = std::move(resolutions);
    r.DataPoints.clear();
    std::vector<std::string> warnings;
    {
        sor::DiagnosticsCollector collector(warnings);
        r.getDataPoints();
    }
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
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[1].second, -0.006);
    EXPECT_TRUE(contains(log, "DataPts section is truncated")) << log;
}

TEST(FiberLength, FromTheEndOfFibreEvent)
{
    Decoded d = decode(standardTrace());
    sor::OtdrRawData r = d.result.record;
    ASSERT_EQ(r.Events.size(), 2u);
    EXPECT_EQ(r.Events.at(2).EventType, "1E9999LS");
    EXPECT_DOUBLE_EQ(r.FiberLength, r.Events.at(2).EventLocM);
    EXPECT_GT(r.FiberLength, 0);

    r.Events.at(2).EventType = "0F9999LS";
    r.FiberLength = 0;
    r.getFiberLength();
    EXPECT_EQ(r.FiberLength, 0);

    r.Events.at(1).EventType = "xxEXXxxx";
    r.getFiberLength();
    EXPECT_DOUBLE_EQ(r.FiberLength, r.Events.at(1).EventLocM);
}
