// The plot's axis model: ticks, labels, L and H, settled ranges and which events are drawn.
#include "plot/plotAxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kScale = 100000.0; // scaled distance per metre

std::vector<std::string> labelsOf(const std::vector<plot::Tick>& ticks)
{
    std::vector<std::string> labels;
    for (const auto& tick : ticks)
        labels.push_back(tick.label);
    return labels;
}

std::vector<double> valuesOf(const std::vector<plot::Tick>& ticks)
{
    std::vector<double> values;
    for (const auto& tick : ticks)
        values.push_back(tick.value);
    return values;
}

// A record with samples (metres, dB), events (number, metres) and a first scan range in metres.
sor::OtdrRawData makeRecord(const std::vector<std::pair<double, double>>& samples,
                            const std::vector<std::pair<std::int64_t, double>>& events = {},
                            std::vector<double> rangeMetres = {1000.0})
{
    sor::OtdrRawData record;
    record.FixedParams.Unit = "mt";
    for (double& r : rangeMetres)
        r *= kScale;
    record.FixedParams.Range = rangeMetres;
    for (const auto& [x, level] : samples)
        record.DataPoints.emplace_back(x * kScale, level);
    for (const auto& [number, x] : events) {
        sor::OTDREvent event;
        event.EventNumber = number;
        event.EventLocM = x * kScale;
        record.Events[number] = event;
    }
    return record;
}

struct DistanceCase {
    const char* name;
    std::vector<double> range; // scaled distance
    std::vector<std::string> labels;
};

TEST(DistanceTicks, FromZeroToTheLastMultipleOfTheStep)
{
    const DistanceCase cases[] = {
        {"no first range", {}, {}},
        {"30 m", {30 * kScale}, {"0"}},
        {"120 m, second range ignored", {120 * kScale, 9000 * kScale}, {"0", "50", "100"}},
        {"150 m reaches its own tick", {150 * kScale}, {"0", "50", "100", "150"}},
        {"149.99 m truncates to 149", {149.99 * kScale}, {"0", "50", "100"}},
        {"under a metre", {0.9 * kScale}, {"0"}},
        {"negative", {-500 * kScale}, {}},
        {"NaN", {kNaN}, {}},
        {"infinite", {kInf}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labelsOf(plot::distanceTicks(c.range)), c.labels) << c.name;
}

TEST(DistanceTicks, StepGrowsSoThatAtMostThirtyTicksRemain)
{
    struct Case {
        double metres;
        double step;
    };
    const Case cases[] = {
        // A step s keeps at most 30 ticks while the range stays below 30 s.
        {0, 50},     {1499, 50},  {1500, 100},   {2999, 100},   {3000, 200},     {5999, 200},  {6000, 250},
        {7499, 250}, {7500, 500}, {20000, 1000}, {60000, 2500}, {150000, 10000}, {1e12, 5e10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plot::distanceTickStep(c.metres), c.step) << c.metres << " m";
        const auto ticks = plot::distanceTicks({c.metres * kScale});
        EXPECT_LE(ticks.size(), std::size_t{plot::kMaxDistanceTicks}) << c.metres << " m";
        ASSERT_FALSE(ticks.empty());
        EXPECT_LE(ticks.back().value, c.metres);
        EXPECT_GT(ticks.back().value + c.step, c.metres) << "the last multiple not above the range";
    }

    const auto ticks20km = plot::distanceTicks({20000 * kScale});
    EXPECT_EQ(ticks20km.size(), 21u);
    EXPECT_EQ(ticks20km[7].label, "7000");

    // A corrupt file's range near the top of double still gives a short list of finite ticks.
    const auto absurd = plot::distanceTicks({1.7e308});
    EXPECT_FALSE(absurd.empty());
    EXPECT_LE(absurd.size(), std::size_t{plot::kMaxDistanceTicks});
    for (const auto& tick : absurd)
        EXPECT_TRUE(std::isfinite(tick.value));
}

struct LevelCase {
    const char* name;
    double lowest;
    double highest;
    std::vector<double> values;
    std::vector<std::string> labels;
};

TEST(LevelTicks, EveryFiveWholeDecibelsFromTheLowestLevel)
{
    const LevelCase cases[] = {
        {"-12.3 .. -0.2", -12.3, -0.2, {-10.3, -5.3, -0.3}, {"-10", "-5", "-0"}},
        {"-12.6 .. -0.5", -12.6, -0.5, {-10.6, -5.6, -0.6}, {"-11", "-6", "-1"}},
        {"-30.5 .. -1 (halves to even)",
         -30.5,
         -1,
         {-30.5, -25.5, -20.5, -15.5, -10.5, -5.5},
         {"-30", "-26", "-20", "-16", "-10", "-6"}},
        {"all levels 0", 0, 0, {0}, {"0"}},
        {"whole lowest level", -20, 0, {-20, -15, -10, -5, 0}, {"-20", "-15", "-10", "-5", "0"}},
        {"no trace: L above H", 0, -100, {}, {}},
        {"NaN", kNaN, 0, {}, {}},
        {"infinite", -kInf, 0, {}, {}},
    };
    for (const auto& c : cases) {
        const auto ticks = plot::levelTicks(c.lowest, c.highest);
        EXPECT_EQ(labelsOf(ticks), c.labels) << c.name;
        const auto values = valuesOf(ticks);
        ASSERT_EQ(values.size(), c.values.size()) << c.name;
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.values[i], 1e-9) << c.name << " tick " << i;
    }
}

TEST(LevelTicks, AnAbsurdSpanFallsBackToFewRoundTicks)
{
    const auto wide = plot::levelTicks(-1e6, 0);
    ASSERT_FALSE(wide.empty());
    EXPECT_LE(wide.size(), std::size_t{plot::kMaxLevelTicks});
    EXPECT_EQ(wide.front().value, -1e6);
    EXPECT_EQ(wide.back().label, "0");

    // A span that overflows double gives no ticks rather than a loop that never ends.
    EXPECT_TRUE(plot::levelTicks(-1.7e308, 1.7e308).empty());
    // A span of 1 dB steps too small to add at this magnitude is bounded as well.
    EXPECT_LE(plot::levelTicks(-1e300, -1e299).size(), std::size_t{plot::kMaxLevelTicks});
}

TEST(SettleRange, FallsBackSwapsWidensAndCoversTicks)
{
    struct Case {
        const char* name;
        plot::AxisRange data;
        std::vector<double> ticks;
        double min;
        double max;
    };
    const Case cases[] = {
        {"nothing added", {kInf, -kInf}, {}, -1, 1},
        {"nothing added, ticks to 100", {kInf, -kInf}, {0, 50, 100}, -1, 100},
        {"reversed", {5, 2}, {}, 2, 5},
        {"empty", {-3, -3}, {}, -4, -2},
        {"ticks beyond the data", {10, 20}, {0, 50}, 0, 50},
        {"data beyond the ticks", {-60, 5}, {-50, 0}, -60, 5},
    };
    for (const auto& c : cases) {
        std::vector<plot::Tick> ticks;
        for (double v : c.ticks)
            ticks.push_back({v, ""});
        const auto settled = plot::settleRange(c.data, ticks);
        EXPECT_EQ(settled.min, c.min) << c.name;
        EXPECT_EQ(settled.max, c.max) << c.name;
    }
    const auto huge = plot::settleRange({1e300, 1e300}, {});
    EXPECT_LT(huge.min, huge.max) << "a single huge value still gets a range of its own";
}

TEST(PlotModel, TraceLevelsAxesAndMarkers)
{
    const auto model =
        plot::buildPlotModel(makeRecord({{0, -2}, {100, -12.3}, {200, -0.2}}, {{2, 150}, {1, 50}}, {200}));
    EXPECT_EQ(model.xTitle, "mt");
    EXPECT_EQ(model.yTitle, "dB");
    ASSERT_EQ(model.trace.size(), 3u);
    EXPECT_EQ(model.trace[1], std::make_pair(100.0, -12.3));
    EXPECT_EQ(model.lowest, -12.3);
    EXPECT_EQ(model.highest, -0.2);
    EXPECT_EQ(labelsOf(model.xTicks), (std::vector<std::string>{"0", "50", "100", "150", "200"}));
    EXPECT_EQ(labelsOf(model.yTicks), (std::vector<std::string>{"-10", "-5", "-0"}));

    // Markers span the trace's own lowest and highest level, in event-number order.
    ASSERT_EQ(model.markers.size(), 2u);
    EXPECT_EQ(model.markers[0].number, 1);
    EXPECT_EQ(model.markers[0].x, 50.0);
    EXPECT_EQ(model.markers[1].x, 150.0);
    EXPECT_EQ(model.markers[1].yLow, -12.3);
    EXPECT_EQ(model.markers[1].yHigh, -0.2);

    // The y axis spans the trace (its ticks lie inside), the x axis the trace and ticks.
    EXPECT_EQ(model.yRange.min, -12.3);
    EXPECT_EQ(model.yRange.max, -0.2);
    EXPECT_EQ(model.xRange.min, 0.0);
    EXPECT_EQ(model.xRange.max, 200.0);
}

TEST(PlotModel, LowestAndHighestStartAtZeroAndMinusHundred)
{
    // Levels above 0 dB: L stays 0. Levels all below -100 dB: H stays -100.
    const auto above = plot::buildPlotModel(makeRecord({{0, 3}, {1, 7}}));
    EXPECT_EQ(above.lowest, 0.0);
    EXPECT_EQ(above.highest, 7.0);
    EXPECT_EQ(labelsOf(above.yTicks), (std::vector<std::string>{"0", "5"}));
    EXPECT_EQ(above.yRange.min, 0.0) << "widened down to the tick at 0";

    const auto deep = plot::buildPlotModel(makeRecord({{0, -120}, {1, -110}}));
    EXPECT_EQ(deep.lowest, -120.0);
    EXPECT_EQ(deep.highest, -100.0);
}

TEST(PlotModel, EdgeCases)
{
    {
        SCOPED_TRACE("no data points: no markers, y falls back to -1..1");
        const auto model = plot::buildPlotModel(makeRecord({}, {{1, 10}}, {120}));
        EXPECT_TRUE(model.trace.empty());
        EXPECT_TRUE(model.yTicks.empty());
        EXPECT_TRUE(model.markers.empty());
        EXPECT_EQ(model.yRange.min, -1.0);
        EXPECT_EQ(model.yRange.max, 1.0);
        EXPECT_EQ(model.xRange.min, -1.0);
        EXPECT_EQ(model.xRange.max, 100.0);
    }
    {
        SCOPED_TRACE("all levels 0: one tick, zero-length markers");
        const auto model = plot::buildPlotModel(makeRecord({{0, 0}, {10, 0}}, {{1, 5}}));
        EXPECT_EQ(labelsOf(model.yTicks), std::vector<std::string>{"0"});
        EXPECT_EQ(model.yRange.min, -1.0);
        EXPECT_EQ(model.yRange.max, 1.0);
        ASSERT_EQ(model.markers.size(), 1u);
        EXPECT_EQ(model.markers[0].yLow, model.markers[0].yHigh);
    }
    {
        SCOPED_TRACE("an event beyond the last sample widens the x axis");
        const auto model = plot::buildPlotModel(makeRecord({{0, -1}, {100, -5}}, {{3, 1234.5}}, {100}));
        EXPECT_EQ(model.xRange.max, 1234.5);
    }
    {
        SCOPED_TRACE("two events at one position give two markers");
        const auto model = plot::buildPlotModel(makeRecord({{0, -1}, {100, -5}}, {{1, 40}, {2, 40}}));
        ASSERT_EQ(model.markers.size(), 2u);
        EXPECT_EQ(model.markers[0].x, model.markers[1].x);
    }
    {
        SCOPED_TRACE("no fixed parameters: no distance ticks");
        const auto model = plot::buildPlotModel(makeRecord({{0, -1}, {100, -5}}, {}, {}));
        EXPECT_TRUE(model.xTicks.empty());
        EXPECT_EQ(model.xRange.max, 100.0);
    }
}

TEST(PlotModel, NonFiniteValuesAreLeftOut)
{
    auto record =
        makeRecord({{0, -1}, {10, kNaN}, {20, -4}, {30, -kInf}, {40, -2}}, {{1, 20}, {2, kNaN}, {3, kInf}}, {kInf});
    record.DataPoints.emplace_back(kInf, -3.0); // an infinite resolution gives infinite distances
    record.DataPoints.emplace_back(kNaN, -3.0);
    const auto model = plot::buildPlotModel(record);
    ASSERT_EQ(model.trace.size(), 3u);
    EXPECT_EQ(model.trace[1], std::make_pair(20.0, -4.0));
    EXPECT_EQ(model.lowest, -4.0);
    EXPECT_EQ(model.highest, -1.0);
    ASSERT_EQ(model.markers.size(), 1u);
    EXPECT_EQ(model.markers[0].number, 1);
    EXPECT_TRUE(model.xTicks.empty());
    EXPECT_EQ(model.xRange.min, 0.0);
    EXPECT_EQ(model.xRange.max, 40.0);
}

} // namespace
