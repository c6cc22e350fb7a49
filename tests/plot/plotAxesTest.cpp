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

TEST(DistanceUnit, MetresUpToFiveKilometresUnlessAsked)
{
    using plot::DistanceUnit;
    const struct {
        DistanceUnit requested;
        double span;
        DistanceUnit unit;
        const char* title;
    } cases[] = {
        {DistanceUnit::Auto, 100, DistanceUnit::Metres, "m"},
        {DistanceUnit::Auto, 5000, DistanceUnit::Metres, "m"},
        {DistanceUnit::Auto, 5000.5, DistanceUnit::Kilometres, "km"},
        {DistanceUnit::Auto, 250000, DistanceUnit::Kilometres, "km"},
        {DistanceUnit::Metres, 250000, DistanceUnit::Metres, "m"},
        {DistanceUnit::Kilometres, 100, DistanceUnit::Kilometres, "km"},
    };
    for (const auto& c : cases) {
        const DistanceUnit unit = plot::resolveUnit(c.requested, c.span);
        EXPECT_EQ(unit, c.unit) << c.span;
        EXPECT_EQ(plot::unitTitle(unit), c.title) << c.span;
    }
}

TEST(TickLabels, AsManyDecimalsAsTheStepNeeds)
{
    const struct {
        double value;
        double step;
        const char* label;
    } cases[] = {
        {15, 5, "15"},        {2.5, 2.5, "2.5"},         {0.75, 0.25, "0.75"},
        {1000, 500, "1000"},  {-1e-17, 0.1, "0.0"},      {-0.2, 0.1, "-0.2"},
        {3.14, 0.02, "3.14"}, {250000, 50000, "250000"}, {1.5e-3, 5e-4, "0.0015"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plot::formatTickLabel(c.value, c.step), c.label) << c.value << " by " << c.step;
}

// A monospaced stand-in for the font: 6 pixels per character.
double sixPixelsPerCharacter(const std::string& label)
{
    return 6.0 * static_cast<double>(label.size());
}

TEST(FittedTicks, SmallestSeriesStepWhoseLabelsStandApart)
{
    const struct {
        const char* name;
        plot::AxisRange range;
        double pixels;
        double perUnit;
        std::vector<std::string> labels;
    } cases[] = {
        // "1000" is 24 px wide: with a 10 px gap a step needs 34 px; 200 m is 34.4 px here.
        {"1 km over 172 px", {0, 1000}, 172, 1, {"0", "200", "400", "600", "800", "1000"}},
        {"the same step in kilometres", {0, 1000}, 172, 1000, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        // "10000" needs 40 px: 2000 m is 34 px, 2500 m is 42.5 px.
        {"2.5 from the series", {0, 10000}, 170, 1, {"0", "2500", "5000", "7500", "10000"}},
        {"a window inside the range", {3490, 3512}, 300, 1, {"3490", "3495", "3500", "3505", "3510"}},
        {"levels by the label height", {-20, 0}, 100, 1, {"-20", "-15", "-10", "-5", "0"}},
    };
    for (const auto& c : cases) {
        const auto extent = std::string(c.name).starts_with("levels")
                                ? plot::LabelExtent([](const std::string&) { return 12.0; })
                                : plot::LabelExtent(sixPixelsPerCharacter);
        EXPECT_EQ(labelsOf(plot::fittedTicks(c.range, c.pixels, c.perUnit, extent, 10)), c.labels) << c.name;
    }
}

TEST(FittedTicks, NeighboursNeverOverlapFromHundredMetresToQuarterMillion)
{
    for (double metres : {100.0, 730.0, 1000.0, 4999.0, 5000.0, 17065.0, 50000.0, 123456.0, 250000.0}) {
        for (double pixels : {200.0, 700.0, 1400.0}) {
            const auto unit = plot::resolveUnit(plot::DistanceUnit::Auto, metres);
            const double perUnit = plot::metresPerUnit(unit);
            const auto ticks = plot::fittedTicks({0, metres}, pixels, perUnit, sixPixelsPerCharacter, 8);
            ASSERT_GE(ticks.size(), 2u) << metres << " m on " << pixels << " px";
            // However long the axis, it is read at a glance.
            EXPECT_LE(ticks.size(), static_cast<std::size_t>(plot::kMaxDistanceTicks))
                << metres << " m on " << pixels << " px";
            for (std::size_t i = 0; i + 1 < ticks.size(); ++i) {
                const double apart = (ticks[i + 1].value - ticks[i].value) / metres * pixels;
                const double halves =
                    (sixPixelsPerCharacter(ticks[i].label) + sixPixelsPerCharacter(ticks[i + 1].label)) / 2;
                EXPECT_GE(apart, halves + 8 - 1e-9) << metres << " m on " << pixels << " px, tick " << i;
            }
            // The labels count in the axis' unit.
            for (const auto& tick : ticks)
                EXPECT_NEAR(std::stod(tick.label) * perUnit, tick.value, 1e-6 * metres) << tick.label;
        }
    }
}

TEST(FittedTicks, NothingToTickOnAnEmptyOrBrokenAxis)
{
    EXPECT_TRUE(plot::fittedTicks({5, 5}, 500, 1, sixPixelsPerCharacter, 8).empty());
    EXPECT_TRUE(plot::fittedTicks({0, kInf}, 500, 1, sixPixelsPerCharacter, 8).empty());
    EXPECT_TRUE(plot::fittedTicks({kNaN, 1}, 500, 1, sixPixelsPerCharacter, 8).empty());
    EXPECT_TRUE(plot::fittedTicks({0, 100}, 0, 1, sixPixelsPerCharacter, 8).empty());
    // Near the top of double: a few finite ticks, found in bounded time.
    const auto absurd = plot::fittedTicks({0, 1.7e308}, 1000, 1, sixPixelsPerCharacter, 8);
    EXPECT_LE(absurd.size(), 2u);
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
    EXPECT_EQ(model.xTitle, "m") << "the stored unit \"mt\" no longer titles the axis";
    EXPECT_EQ(model.yTitle, "dB");
    ASSERT_EQ(model.trace.size(), 3u);
    EXPECT_EQ(model.trace[1], std::make_pair(100.0, -12.3));
    EXPECT_EQ(model.lowest, -12.3);
    EXPECT_EQ(model.highest, -0.2);
    EXPECT_EQ(labelsOf(model.yTicks), (std::vector<std::string>{"-10", "-5", "-0"}));

    // Markers span the trace's own lowest and highest level, in event-number order.
    ASSERT_EQ(model.markers.size(), 2u);
    EXPECT_EQ(model.markers[0].number, 1);
    EXPECT_EQ(model.markers[0].x, 50.0);
    EXPECT_EQ(model.markers[1].x, 150.0);
    EXPECT_EQ(model.markers[1].yLow, -12.3);
    EXPECT_EQ(model.markers[1].yHigh, -0.2);

    // The y axis spans the trace (its ticks lie inside), the x axis the trace and the scan range.
    EXPECT_EQ(model.yRange.min, -12.3);
    EXPECT_EQ(model.yRange.max, -0.2);
    EXPECT_EQ(model.xRange.min, 0.0);
    EXPECT_EQ(model.xRange.max, 200.0);
}

// A plot of both directions marks its events over both traces' levels; without a main
// trace there is nothing to mark, and an event the trace cannot place is left out.
TEST(EventMarkers, SpanEveryTraceGiven)
{
    const std::vector<std::pair<double, double>> main = {{0, -3}, {500, -8}};
    const std::vector<std::pair<double, double>> other = {{0, -1}, {500, -11}};
    const std::vector<std::pair<double, double>> none;
    const std::vector<plot::MarkedEvent> events = {{250, 1}, {kNaN, 2}, {400, 3}};

    const auto both = plot::eventMarkers(events, {&main, &other});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].number, 3);
    EXPECT_EQ(both[1].x, 400.0);
    EXPECT_EQ(both[1].yLow, -11.0);
    EXPECT_EQ(both[1].yHigh, -1.0);
    const auto own = plot::eventMarkers(events, {&main});
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].yLow, -8.0);
    EXPECT_EQ(own[0].yHigh, -3.0);
    EXPECT_TRUE(plot::eventMarkers(events, {&none, &other}).empty());
}

// A trace that starts before the instrument's zero (a lead before the front panel):
// the axis runs from its first sample to where the scan range ends from there.
TEST(PlotModel, ATraceStartingBeforeTheZeroKeepsItsScanRange)
{
    const auto model = plot::buildPlotModel(makeRecord({{-50, -2}, {100, -3}, {140, -4}}, {{1, 0}}, {200}));
    EXPECT_EQ(model.xRange.min, -50.0);
    EXPECT_EQ(model.xRange.max, 150.0);
    ASSERT_EQ(model.markers.size(), 1u);
    EXPECT_EQ(model.markers[0].x, 0.0);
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
        // x spans 0 to the scan range itself, no longer -1 to its last 50 m tick: the
        // distance ticks now follow the axis instead of widening it.
        EXPECT_EQ(model.xRange.min, 0.0);
        EXPECT_EQ(model.xRange.max, 120.0);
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
        SCOPED_TRACE("no fixed parameters: the axis spans the trace alone");
        const auto model = plot::buildPlotModel(makeRecord({{0, -1}, {100, -5}}, {}, {}));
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
    EXPECT_EQ(model.xRange.min, 0.0);
    EXPECT_EQ(model.xRange.max, 40.0);
}

} // namespace

// How far the distance axis runs: the fibre and a tenth of it more, or the whole scan.
TEST(PlotRange, FibreEndPlusATenthOrTheWholeScan)
{
    struct Event {
        std::int64_t number;
        double x;
        const char* code;
    };
    const struct {
        const char* name;
        double scanEnd;            // metres: the samples and the first scan range
        std::vector<Event> events; // "E" in the code's second place ends the fibre
        double fibreEnd;           // the Fibre range's end
    } cases[] = {
        {"17 km of fibre in an 80 km scan", 80000, {{1, 0, "1F9999LS"}, {2, 17000, "1E9999LS"}}, 18700},
        {"no end: the whole scan", 80000, {{1, 0, "1F9999LS"}, {2, 17000, "0F9999LS"}}, 80000},
        {"an end near the scan's end is capped there", 1000, {{1, 950, "0E9999LS"}}, 1000},
        // What follows the end is no part of the fibre: only the whole scan shows it.
        {"an event past the end stays out of sight", 2000, {{1, 500, "1E9999LS"}, {2, 700, "0F9999LS"}}, 550},
        {"the nearest of two ends", 2000, {{1, 400, "1D9999LS"}, {2, 500, "1E9999LS"}}, 440},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = makeRecord({{0, -1}, {c.scanEnd / 2, -10}, {c.scanEnd, -30}}, {}, {c.scanEnd});
        for (const Event& e : c.events) {
            record.Events[e.number].EventNumber = e.number;
            record.Events[e.number].EventLocM = e.x * kScale;
            record.Events[e.number].EventType = e.code;
        }
        const auto fibre = plot::buildPlotModel(record, plot::DistanceUnit::Auto, plot::PlotRange::Fibre);
        EXPECT_EQ(fibre.xRange.min, 0.0);
        EXPECT_NEAR(fibre.xRange.max, c.fibreEnd, 1e-9);
        const auto scan = plot::buildPlotModel(record, plot::DistanceUnit::Auto, plot::PlotRange::Scan);
        EXPECT_EQ(scan.xRange.min, 0.0);
        EXPECT_EQ(scan.xRange.max, c.scanEnd);
        // The range can be chosen again later without the record (the window's report).
        auto switched = scan;
        plot::setPlotRange(switched, plot::PlotRange::Fibre);
        EXPECT_EQ(switched.xRange.max, fibre.xRange.max);
        EXPECT_EQ(switched.unit, fibre.unit);
    }
}

TEST(PlotRange, TheUnitFollowsTheSpanShownUnlessAsked)
{
    auto record = makeRecord({{0, -1}, {20000, -30}}, {}, {20000});
    record.Events[1] = {};
    record.Events[1].EventNumber = 1;
    record.Events[1].EventLocM = 3000 * kScale;
    record.Events[1].EventType = "1E9999LS";
    auto model = plot::buildPlotModel(record);
    EXPECT_EQ(model.xRange.max, 20000.0) << "the view starts from the whole scan";
    EXPECT_EQ(model.xTitle, "km");
    plot::setPlotRange(model, plot::PlotRange::Fibre);
    EXPECT_EQ(model.xTitle, "m") << "3.3 km of fibre count in metres";
    const auto asked = plot::buildPlotModel(record, plot::DistanceUnit::Kilometres, plot::PlotRange::Fibre);
    EXPECT_EQ(asked.xTitle, "km");

    EXPECT_EQ(plot::plotRangeFromName("fibre"), plot::PlotRange::Fibre);
    EXPECT_EQ(plot::plotRangeFromName("scan"), plot::PlotRange::Scan);
    EXPECT_EQ(plot::plotRangeFromName("Fibre"), std::nullopt);
    EXPECT_EQ(plot::plotRangeName(plot::PlotRange::Scan), "scan");
}
