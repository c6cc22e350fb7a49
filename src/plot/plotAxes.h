// The trace plot's model: what is drawn where, as plain values, before any painting.
//
// Everything here is in the plot's own units: metres along x, dB along y. Building the
// model never fails; values a corrupt record can hold (NaN, infinities, absurd ranges)
// are left out or bounded here so that the painter only ever sees finite numbers.
#pragma once

#include "sor/otdrRawData.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace plot {

struct Tick {
    double value = 0;  // position on its axis: metres or dB
    std::string label; // text shown beside the tick mark
};

// A closed interval of one axis; min > max marks "nothing added yet".
struct AxisRange {
    double min = 0;
    double max = 0;
};

// One key event: a dashed vertical line from yLow to yHigh at x, its number above.
struct EventMarker {
    double x = 0;     // metres
    double yLow = 0;  // dB, the trace's lowest level
    double yHigh = 0; // dB, the trace's highest level; the number's lower-left corner sits here
    std::int64_t number = 0;
};

struct PlotModel {
    std::string xTitle;                           // the record's distance unit, as stored
    std::string yTitle;                           // "dB"
    std::vector<std::pair<double, double>> trace; // (metres, dB), finite samples only, in stored order
    double lowest = 0;                            // L: min(0, every level)
    double highest = 0;                           // H: max(-100, every level)
    std::vector<Tick> xTicks;
    std::vector<Tick> yTicks;
    std::vector<EventMarker> markers; // in event-number order
    AxisRange xRange;                 // settled: finite, min < max, covering data, markers and ticks
    AxisRange yRange;
};

// Beyond this many distance ticks the labels of a 1152-point-wide axis run into each other.
inline constexpr int kMaxDistanceTicks = 30;
// The y axis is a quarter of the x axis' length; 20 ticks of 10-point text still stand apart.
inline constexpr int kMaxLevelTicks = 20;

// The distance between two distance ticks for a first scan range of `rangeMetres` (already
// truncated to whole metres): 50 m while that gives at most kMaxDistanceTicks ticks, else the
// smallest of 100, 200, 250, 500 m, 1, 2, 2.5, 5, 10 km, ... that does.
double distanceTickStep(double rangeMetres);

// Ticks at 0, step, 2*step, ... up to the last multiple not above the first scan range.
// `range` is FixedParams.Range in scaled distance; only its first entry counts. An empty
// list, or a first entry that is not finite or below zero, gives no ticks.
std::vector<Tick> distanceTicks(const std::vector<double>& range);

// Level ticks between L and H: at L, L+1, L+2, ... wherever the value truncated toward zero
// is a multiple of 5, labelled with the value rounded to whole dB ("%.0f", so -0.3 reads
// "-0"). A span too wide for that to stay readable falls back to round multiples of the
// smallest step from 10, 20, 25, 50, 100 dB, ... that keeps at most kMaxLevelTicks.
std::vector<Tick> levelTicks(double lowest, double highest);

// The axis range actually drawn: an untouched end becomes 0, a reversed range is swapped,
// an empty one widened by 1 on each side, then widened to cover every tick.
AxisRange settleRange(AxisRange data, const std::vector<Tick>& ticks);

PlotModel buildPlotModel(const sor::OtdrRawData& record);

} // namespace plot
