// The trace plot's model: what is drawn where, as plain values, before any painting.
//
// Everything here is in the plot's own units: metres along x, dB along y. Building the
// model never fails; values a corrupt record can hold (NaN, infinities, absurd ranges)
// are left out or bounded here so that the painter only ever sees finite numbers.
#pragma once

#include "sor/otdrRawData.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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

// How distances are shown. Auto picks metres for an axis up to kMetresUpTo long and
// kilometres beyond; the file's own unit field never decides (it does not change the
// stored numbers, which are always metres once unscaled).
enum class DistanceUnit { Auto, Metres, Kilometres };
inline constexpr double kMetresUpTo = 5000.0;

// How far the distance axis of the whole plot runs.
enum class PlotRange {
    Fibre, // to the fibre's end plus kFibreMargin of its length; the whole scan when the trace has no end
    Scan,  // everything the trace holds: its samples, its events and the first scan range
};
inline constexpr double kFibreMargin = 0.10;
// "fibre" and "scan", as the command line and the stored preference name them.
std::string_view plotRangeName(PlotRange range);
std::optional<PlotRange> plotRangeFromName(std::string_view name);

// One key event: a dashed vertical line from yLow to yHigh at x, its number above.
struct EventMarker {
    double x = 0;     // metres
    double yLow = 0;  // dB, the trace's lowest level
    double yHigh = 0; // dB, the trace's highest level; the number's lower-left corner sits here
    std::int64_t number = 0;
    bool greyed = false; // no part of the link (a ghost): drawn grey
};

// An event to mark: where it lies and the number shown above it.
struct MarkedEvent {
    double x = 0; // metres; an event at no finite position gets no marker
    std::int64_t number = 0;
    bool greyed = false;
};

// The markers of `events`, each spanning the levels of `traces` ((metres, dB) points)
// from the lowest to the highest: of the main trace, and of the other direction's
// where a plot shows both. None when the first of `traces` (the main one) is empty.
std::vector<EventMarker> eventMarkers(const std::vector<MarkedEvent>& events,
                                      std::initializer_list<const std::vector<std::pair<double, double>>*> traces);

// A trace's colour, as 8-bit red, green and blue.
struct TraceColour {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const TraceColour&) const = default;
};
inline constexpr TraceColour kMainTraceColour{241, 90, 96};
// The colours of further traces: ten that stand apart from each other and from the
// main trace's; after ten they repeat.
inline constexpr std::size_t kOverlayColours = 10;
TraceColour overlayColour(std::size_t index);

// A further trace drawn with the main one: another wavelength, the other end, a reference.
struct OverlayTrace {
    std::string name; // the legend's text
    TraceColour colour;
    std::vector<std::pair<double, double>> points; // (metres, dB), finite samples only, in stored order
    bool sorted = true;                            // the distances never decrease
    std::optional<double> fiberEnd;                // metres
    bool visible = true;
};

// The ranges of the main trace alone, which the ranges with the overlays are refitted from.
struct OwnExtent {
    AxisRange scan{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}; // settled
    AxisRange levels{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    double lowest = 0;     // L of the main trace alone
    double highest = -100; // H
};

struct PlotModel {
    DistanceUnit unit = DistanceUnit::Metres;     // resolved, never Auto
    std::string xTitle;                           // "m" or "km", as the tick labels count
    std::string yTitle;                           // "dB"
    std::vector<std::pair<double, double>> trace; // (metres, dB), finite samples only, in stored order
    bool traceSorted = true;                      // the samples' distances never decrease
    double lowest = 0;                            // L: min(0, every level)
    double highest = 0;                           // H: max(-100, every level)
    std::vector<Tick> yTicks;                     // distance ticks depend on the axis' length: see fittedTicks
    std::vector<EventMarker> markers;             // in event-number order
    AxisRange xRange;                             // settled: min < max, the distances drawn (see PlotRange)
    AxisRange yRange;
    // What choosing another range needs.
    AxisRange scanRange;                             // settled: covering data, markers and the first scan range
    std::optional<double> fiberEnd;                  // metres: the end-of-fibre event, when the trace has one
    DistanceUnit requestedUnit = DistanceUnit::Auto; // the unit asked for, before resolving
    PlotRange shownRange = PlotRange::Scan;          // what setPlotRange last put the axis over
    // Further traces: drawn under the main one, with a legend naming every trace shown.
    std::string traceName; // the legend's text for the main trace
    std::vector<OverlayTrace> overlays;
    OwnExtent own;
};

// The y axis is a quarter of the x axis' length; 20 ticks of 10-point text still stand apart.
inline constexpr int kMaxLevelTicks = 20;
// A distance axis is read at a glance: at most this many labelled ticks, whatever its length.
inline constexpr int kMaxDistanceTicks = 12;

// Metres or Kilometres (never Auto) for an axis spanning `spanMetres`.
DistanceUnit resolveUnit(DistanceUnit requested, double spanMetres);
double metresPerUnit(DistanceUnit unit);  // 1 or 1000
std::string unitTitle(DistanceUnit unit); // "m" or "km"

// `value` (in some unit) written with as many decimals as `step` needs: 2.5 -> "2.5",
// 0.25 -> "0.25", 500 -> "500". A value within rounding of zero is "0", never "-0".
std::string formatTickLabel(double value, double step);

// How far a label reaches along its axis, in the axis' pixels: its width on a distance
// axis, its height on a level axis.
using LabelExtent = std::function<double(const std::string& label)>;

// Ticks at whole multiples of a step from the 1, 2, 2.5, 5 x 10^n series inside `visible`
// (in metres or dB), labelled in units of `perUnit` of them. The step is the smallest of
// the series at which every two neighbouring labels, each centred on its tick, stay at
// least `gap` pixels apart on an axis `axisPixels` long. No ticks for an empty or
// non-finite range, or for an axis without length.
std::vector<Tick> fittedTicks(AxisRange visible, double axisPixels, double perUnit, const LabelExtent& extent,
                              double gap);

// Level ticks between L and H: at L, L+1, L+2, ... wherever the value truncated toward zero
// is a multiple of 5, labelled with the value rounded to whole dB ("%.0f", so -0.3 reads
// "-0"). A span too wide for that to stay readable falls back to round multiples of the
// smallest step from 10, 20, 25, 50, 100 dB, ... that keeps at most kMaxLevelTicks.
std::vector<Tick> levelTicks(double lowest, double highest);

// The axis range actually drawn: an untouched end becomes 0, a reversed range is swapped,
// an empty one widened by 1 on each side, then widened to cover every tick.
AxisRange settleRange(AxisRange data, const std::vector<Tick>& ticks);

// The first scan range (sor::scanRangeMetres) in whole metres, or nothing when the trace
// lists none or it is not finite or below zero.
std::optional<double> firstScanRangeMetres(const sor::FixInfo& fixed);

// The model of the whole trace; the view starts from the whole scan, the printed plot
// from the fibre (drawPlot).
PlotModel buildPlotModel(const sor::OtdrRawData& record, DistanceUnit unit = DistanceUnit::Auto,
                         PlotRange range = PlotRange::Scan);

// The distances `range` covers in the model: Fibre from the scan's start to the fibre's
// end plus kFibreMargin of it (never widened for events past the end), capped at the
// scan's end.
AxisRange distanceRange(const PlotModel& model, PlotRange range);
// Puts the model's distance axis over `range`; the unit follows the new span when it was
// asked for as Auto.
void setPlotRange(PlotModel& model, PlotRange range);

// Adds a further trace, drawn in overlayColour(its index) unless `colour` is given; the
// model's ranges and level ticks grow to cover it. Samples that cannot be placed are left out.
void addOverlay(PlotModel& model, std::string name, std::vector<std::pair<double, double>> points,
                std::optional<double> fiberEnd = std::nullopt, std::optional<TraceColour> colour = std::nullopt);
void addOverlay(PlotModel& model, std::string name, const sor::OtdrRawData& record,
                std::optional<TraceColour> colour = std::nullopt);
// Refits the ranges and level ticks to the main trace and the visible overlays, after the
// overlays were changed (hidden, shown, removed), keeping the shown range's kind.
void refitRanges(PlotModel& model);

// One row of the legend: a line in the trace's colour beside its name.
struct LegendRow {
    std::string name;
    TraceColour colour;
};
// The legend's rows: the main trace, then every visible overlay; none for a single trace.
std::vector<LegendRow> legendRows(const PlotModel& model);

} // namespace plot
