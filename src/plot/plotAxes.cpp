#include "plot/plotAxes.h"

#include "sor/fiberEnd.h"
#include "sor/linkEvents.h"
#include "sor/metres.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace plot {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// "%.0f": rounded to nearest, halves to even, and -0.3 printed as "-0".
std::string formatWhole(double v)
{
    const int n = std::snprintf(nullptr, 0, "%.0f", v);
    if (n <= 0)
        return {};
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.0f", v);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// The i-th readable step from `base` upward: base x 1, 2, 2.5, 5, 10, 20, 25, 50, ...
// Counted by index rather than derived from the previous step, so rounding in log10
// can never make the series stand still.
double niceStep(double base, int i)
{
    static constexpr double kMantissas[] = {1.0, 2.0, 2.5, 5.0};
    return base * kMantissas[i % 4] * std::pow(10.0, i / 4);
}

bool isMultipleOfFive(double v)
{
    // v is at most a few hundred dB here, so the truncation fits an integer.
    const auto whole = static_cast<long long>(std::trunc(v));
    return whole % 5 == 0;
}

void cover(AxisRange& range, double v)
{
    range.min = std::min(range.min, v);
    range.max = std::max(range.max, v);
}

} // namespace

std::string_view plotRangeName(PlotRange range)
{
    return range == PlotRange::Scan ? "scan" : "fibre";
}

std::optional<PlotRange> plotRangeFromName(std::string_view name)
{
    if (name == "fibre")
        return PlotRange::Fibre;
    if (name == "scan")
        return PlotRange::Scan;
    return std::nullopt;
}

DistanceUnit resolveUnit(DistanceUnit requested, double spanMetres)
{
    if (requested != DistanceUnit::Auto)
        return requested;
    return std::abs(spanMetres) <= kMetresUpTo ? DistanceUnit::Metres : DistanceUnit::Kilometres;
}

double metresPerUnit(DistanceUnit unit)
{
    return unit == DistanceUnit::Kilometres ? 1000.0 : 1.0;
}

std::string unitTitle(DistanceUnit unit)
{
    return unit == DistanceUnit::Kilometres ? "km" : "m";
}

std::string formatTickLabel(double value, double step)
{
    // The fewest decimals that write the step exactly; a series step needs at most two
    // more than its leading digit.
    int decimals = 0;
    const double magnitude = std::abs(step);
    if (std::isfinite(magnitude) && magnitude > 0) {
        while (decimals < 12) {
            const double scaled = magnitude * std::pow(10.0, decimals);
            if (std::abs(scaled - std::round(scaled)) <= 1e-6 * scaled)
                break;
            ++decimals;
        }
    }
    if (std::abs(value) <= 1e-9 * magnitude)
        value = 0.0;
    const int n = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    if (n <= 0)
        return {};
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::vector<Tick> fittedTicks(AxisRange visible, double axisPixels, double perUnit, const LabelExtent& extent,
                              double gap)
{
    const double span = visible.max - visible.min;
    if (!std::isfinite(span) || !(span > 0) || !(axisPixels > 0) || !std::isfinite(axisPixels) || !(perUnit > 0))
        return {};
    const double spanUnits = span / perUnit;
    const double pixelsPerUnit = axisPixels / spanUnits;
    // No label is narrower than a few pixels: start the search near that density.
    constexpr double kNarrowestLabel = 4.0;
    const double smallest = spanUnits * kNarrowestLabel / axisPixels;
    const double base = std::pow(10.0, std::floor(std::log10(smallest)));
    if (!std::isfinite(base) || !(base > 0))
        return {};
    std::vector<Tick> ticks;
    // Sixty-four steps are sixteen decades: past the widest label any finite number prints.
    for (int i = 0; i < 64; ++i) {
        const double step = niceStep(base, i);
        if (step < smallest)
            continue;
        const double first = std::ceil(visible.min / perUnit / step);
        const double last = std::floor(visible.max / perUnit / step);
        if (!std::isfinite(first) || !std::isfinite(last))
            return {};
        // At least kNarrowestLabel pixels per step bounds the count by the axis' length.
        const double count = last - first + 1.0;
        if (count > axisPixels / kNarrowestLabel + 2.0 || count > kMaxDistanceTicks)
            continue;
        ticks.clear();
        double widest = 0.0;
        for (long long j = 0; j < static_cast<long long>(count); ++j) {
            const double k = first + static_cast<double>(j);
            Tick tick{k * step * perUnit, formatTickLabel(k * step, step)};
            widest = std::max(widest, extent(tick.label));
            ticks.push_back(std::move(tick));
        }
        if (ticks.size() <= 1 || step * pixelsPerUnit >= widest + gap)
            return ticks;
    }
    // Labels too wide for any two to share the axis: keep the first alone.
    if (ticks.size() > 1)
        ticks.resize(1);
    return ticks;
}

std::optional<double> firstScanRangeMetres(const sor::FixInfo& fixed)
{
    const auto range = sor::scanRangeMetres(fixed);
    if (!range)
        return std::nullopt;
    const double metres = std::trunc(*range);
    if (!std::isfinite(metres) || metres < 0.0)
        return std::nullopt;
    return metres;
}

std::vector<EventMarker> eventMarkers(const std::vector<MarkedEvent>& events,
                                      std::initializer_list<const std::vector<std::pair<double, double>>*> traces)
{
    std::vector<EventMarker> markers;
    if (traces.size() == 0 || (*traces.begin())->empty())
        return markers;
    double low = kInf;
    double high = -kInf;
    for (const auto* points : traces)
        for (const auto& [x, level] : *points) {
            low = std::min(low, level);
            high = std::max(high, level);
        }
    for (const MarkedEvent& event : events)
        if (std::isfinite(event.x))
            markers.push_back({event.x, low, high, event.number, event.greyed});
    return markers;
}

std::vector<Tick> levelTicks(double lowest, double highest)
{
    std::vector<Tick> ticks;
    if (!std::isfinite(lowest) || !std::isfinite(highest) || lowest > highest)
        return ticks;
    const double span = highest - lowest;
    if (span <= 5.0 * (kMaxLevelTicks - 2)) {
        // Ticks sit at L plus whole decibels, not on round levels; each label is rounded.
        for (int k = 0; lowest + k <= highest; ++k) {
            const double v = lowest + k;
            if (isMultipleOfFive(v))
                ticks.push_back({v, formatWhole(v)});
        }
        return ticks;
    }
    if (!std::isfinite(span))
        return ticks;
    double step = 10.0;
    for (int i = 0; std::isfinite(step); ++i) {
        step = niceStep(10.0, i);
        if (std::floor(highest / step) - std::ceil(lowest / step) + 1.0 <= kMaxLevelTicks)
            break;
    }
    if (!std::isfinite(step))
        return ticks;
    const double first = std::ceil(lowest / step);
    const double last = std::floor(highest / step);
    for (double k = first; k <= last && ticks.size() < kMaxLevelTicks; k += 1.0)
        ticks.push_back({k * step, formatWhole(k * step)});
    return ticks;
}

AxisRange settleRange(AxisRange data, const std::vector<Tick>& ticks)
{
    if (std::isinf(data.min))
        data.min = 0.0;
    if (std::isinf(data.max))
        data.max = 0.0;
    if (data.min > data.max)
        std::swap(data.min, data.max);
    if (data.min == data.max) {
        data.min -= 1.0;
        data.max += 1.0;
        if (data.min == data.max) {
            // So large that 1 is below its precision: widen by a sliver of its size instead.
            const double sliver = std::abs(data.min) * 1e-9;
            data.min -= sliver;
            data.max += sliver;
        }
    }
    for (const Tick& tick : ticks)
        cover(data, tick.value);
    return data;
}

PlotModel buildPlotModel(const sor::OtdrRawData& record, DistanceUnit unit, PlotRange range)
{
    PlotModel model;
    model.yTitle = "dB";

    // L and H start outside any real trace so that they end at min(0, levels) and max(-100, levels).
    model.lowest = 0.0;
    model.highest = -100.0;
    AxisRange xData{kInf, -kInf};
    AxisRange yData{kInf, -kInf};
    model.trace.reserve(record.DataPoints.size());
    for (const auto& [distance, level] : record.DataPoints) {
        const double x = sor::metresOf(distance);
        // A sample that cannot be placed is left out; the line joins its neighbours.
        if (!std::isfinite(x) || !std::isfinite(level))
            continue;
        if (!model.trace.empty() && x < model.trace.back().first)
            model.traceSorted = false;
        model.trace.emplace_back(x, level);
        model.lowest = std::min(model.lowest, level);
        model.highest = std::max(model.highest, level);
        cover(xData, x);
        cover(yData, level);
    }

    model.yTicks = levelTicks(model.lowest, model.highest);

    // Markers span the trace's own levels; without a trace there is nothing to span.
    std::vector<MarkedEvent> events;
    for (const auto& [number, event] : record.Events)
        events.push_back({sor::eventMetres(event), number, sor::isGhost(event)});
    model.markers = eventMarkers(events, {&model.trace});
    for (const EventMarker& marker : model.markers)
        cover(xData, marker.x);

    // The axis shows at least the first scan range, as the instrument measured it:
    // from its first sample (before the zero when the trace starts there) on.
    if (const auto scanned = firstScanRangeMetres(record.FixedParams)) {
        const double first = model.trace.empty() ? 0.0 : std::min(0.0, model.trace.front().first);
        cover(xData, 0.0);
        cover(xData, first + *scanned);
    }
    model.scanRange = settleRange(xData, {});
    model.yRange = settleRange(yData, model.yTicks);
    model.own = {model.scanRange, yData, model.lowest, model.highest};
    if (const auto end = sor::fiberEndMetres(record); end && std::isfinite(*end))
        model.fiberEnd = *end;
    model.requestedUnit = unit;
    setPlotRange(model, range);
    return model;
}

TraceColour overlayColour(std::size_t index)
{
    // Dark and saturated enough to read on white beside the main trace's coral.
    static constexpr TraceColour kColours[kOverlayColours] = {
        {31, 119, 180}, {44, 160, 44},   {148, 103, 189}, {255, 127, 14}, {23, 190, 207},
        {140, 86, 75},  {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {0, 0, 128},
    };
    return kColours[index % kOverlayColours];
}

void addOverlay(PlotModel& model, std::string name, std::vector<std::pair<double, double>> points,
                std::optional<double> fiberEnd, std::optional<TraceColour> colour)
{
    OverlayTrace overlay;
    overlay.name = std::move(name);
    overlay.colour = colour.value_or(overlayColour(model.overlays.size()));
    std::erase_if(
        points, [](const std::pair<double, double>& p) { return !std::isfinite(p.first) || !std::isfinite(p.second); });
    overlay.sorted =
        std::is_sorted(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    overlay.points = std::move(points);
    if (fiberEnd && std::isfinite(*fiberEnd))
        overlay.fiberEnd = fiberEnd;
    model.overlays.push_back(std::move(overlay));
    refitRanges(model);
}

void addOverlay(PlotModel& model, std::string name, const sor::OtdrRawData& record, std::optional<TraceColour> colour)
{
    std::vector<std::pair<double, double>> points;
    points.reserve(record.DataPoints.size());
    for (const auto& [distance, level] : record.DataPoints)
        points.emplace_back(sor::metresOf(distance), level);
    addOverlay(model, std::move(name), std::move(points), sor::fiberEndMetres(record), colour);
}

void refitRanges(PlotModel& model)
{
    AxisRange xData = model.own.scan;
    AxisRange yData = model.own.levels;
    model.lowest = model.own.lowest;
    model.highest = model.own.highest;
    for (const OverlayTrace& overlay : model.overlays) {
        if (!overlay.visible)
            continue;
        for (const auto& [x, level] : overlay.points) {
            cover(xData, x);
            cover(yData, level);
            model.lowest = std::min(model.lowest, level);
            model.highest = std::max(model.highest, level);
        }
    }
    model.yTicks = levelTicks(model.lowest, model.highest);
    model.scanRange = settleRange(xData, {});
    model.yRange = settleRange(yData, model.yTicks);
    setPlotRange(model, model.shownRange);
}

std::vector<LegendRow> legendRows(const PlotModel& model)
{
    std::vector<LegendRow> rows;
    const bool anyShown =
        std::any_of(model.overlays.begin(), model.overlays.end(), [](const OverlayTrace& o) { return o.visible; });
    if (!anyShown)
        return rows;
    rows.push_back({model.traceName, kMainTraceColour});
    for (const OverlayTrace& overlay : model.overlays)
        if (overlay.visible)
            rows.push_back({overlay.name, overlay.colour});
    return rows;
}

AxisRange distanceRange(const PlotModel& model, PlotRange range)
{
    const AxisRange& scan = model.scanRange;
    // With several traces the fibre runs to the farthest end shown.
    std::optional<double> fiberEnd = model.fiberEnd;
    for (const OverlayTrace& overlay : model.overlays)
        if (overlay.visible && overlay.fiberEnd)
            fiberEnd = std::max(fiberEnd.value_or(*overlay.fiberEnd), *overlay.fiberEnd);
    if (range == PlotRange::Scan || !fiberEnd || *fiberEnd <= scan.min)
        return scan;
    // What lies past the end (events some instruments list there, noise) is no part of
    // the fibre: only the whole scan shows it.
    const double end = std::min(*fiberEnd + kFibreMargin * std::max(0.0, *fiberEnd), scan.max);
    if (!(end > scan.min))
        return scan;
    return {scan.min, end};
}

void setPlotRange(PlotModel& model, PlotRange range)
{
    model.shownRange = range;
    model.xRange = distanceRange(model, range);
    model.unit = resolveUnit(model.requestedUnit, model.xRange.max - model.xRange.min);
    model.xTitle = unitTitle(model.unit);
}

} // namespace plot
