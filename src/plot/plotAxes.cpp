#include "plot/plotAxes.h"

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

// Number of ticks at 0, step, 2*step, ... not above `limit` (limit >= 0, step > 0).
double tickCount(double limit, double step)
{
    return std::floor(limit / step) + 1.0;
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

double distanceTickStep(double rangeMetres)
{
    double step = 50.0;
    if (!(rangeMetres >= 0.0) || tickCount(rangeMetres, step) <= kMaxDistanceTicks)
        return step;
    // The series passes any finite range within about 1250 steps.
    for (int i = 0;; ++i) {
        step = niceStep(100.0, i);
        if (!std::isfinite(step) || tickCount(rangeMetres, step) <= kMaxDistanceTicks)
            return step;
    }
}

std::vector<Tick> distanceTicks(const std::vector<double>& range)
{
    if (range.empty())
        return {};
    const double metres = std::trunc(range.front() / sor::kScaledPerMetre);
    if (!std::isfinite(metres) || metres < 0.0)
        return {};
    const double step = distanceTickStep(metres);
    const auto count = static_cast<int>(tickCount(metres, step)); // at most kMaxDistanceTicks
    std::vector<Tick> ticks;
    ticks.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double d = i * step;
        ticks.push_back({d, formatWhole(d)});
    }
    return ticks;
}

std::vector<Tick> levelTicks(double lowest, double highest)
{
    std::vector<Tick> ticks;
    if (!std::isfinite(lowest) || !std::isfinite(highest) || lowest > highest)
        return ticks;
    const double span = highest - lowest;
    if (span <= 5.0 * (kMaxLevelTicks - 2)) {
        // Ticks sit at L plus whole decibels, not on round levels; each label is rounded.
        for (double v = lowest; v <= highest; v += 1.0)
            if (isMultipleOfFive(v))
                ticks.push_back({v, formatWhole(v)});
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

PlotModel buildPlotModel(const sor::OtdrRawData& record)
{
    PlotModel model;
    model.xTitle = record.FixedParams.Unit;
    model.yTitle = "dB";

    // L and H start outside any real trace so that they end at min(0, levels) and max(-100, levels).
    model.lowest = 0.0;
    model.highest = -100.0;
    AxisRange xData{kInf, -kInf};
    AxisRange yData{kInf, -kInf};
    model.trace.reserve(record.DataPoints.size());
    for (const auto& [distance, level] : record.DataPoints) {
        const double x = distance / sor::kScaledPerMetre;
        // A sample that cannot be placed is left out; the line joins its neighbours.
        if (!std::isfinite(x) || !std::isfinite(level))
            continue;
        model.trace.emplace_back(x, level);
        model.lowest = std::min(model.lowest, level);
        model.highest = std::max(model.highest, level);
        cover(xData, x);
        cover(yData, level);
    }

    model.xTicks = distanceTicks(record.FixedParams.Range);
    model.yTicks = levelTicks(model.lowest, model.highest);

    // Markers span the trace's own levels; without a trace there is nothing to span.
    if (!model.trace.empty()) {
        for (const auto& [number, event] : record.Events) {
            const double x = event.EventLocM / sor::kScaledPerMetre;
            if (!std::isfinite(x))
                continue;
            model.markers.push_back({x, yData.min, yData.max, number});
            cover(xData, x);
        }
    }

    model.xRange = settleRange(xData, model.xTicks);
    model.yRange = settleRange(yData, model.yTicks);
    return model;
}

} // namespace plot
