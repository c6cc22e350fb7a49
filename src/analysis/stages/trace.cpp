/*
 * Turns a raw input into the Trace the stages read, in one pass where later values build on
 * earlier ones. Samples are cleaned before the highest is taken, the spacing is settled before the
 * origin, the zero and the pulse that divide by it, and the pulse sets both windows. A parameter
 * out of range falls back to a default or to 0 for unknown, so nothing here fails.
 */
#include "analysis/stages/trace.h"

#include "sor/fiberRules.h"

#include <algorithm>
#include <limits>

namespace analysis::stages {

Trace prepare(const TraceInput& in)
{
    Trace t;
    t.n = in.samples.size();
    t.y = in.samples;
    // Samples that are not numbers (rare) count as the bottom of the trace.
    const auto finite = [](double v) { return std::isfinite(v); };
    if (!std::all_of(t.y.begin(), t.y.end(), finite)) {
        double lowest = std::numeric_limits<double>::infinity();
        for (double v : t.y)
            if (finite(v))
                lowest = std::min(lowest, v);
        // With no finite sample at all, `lowest` is still infinite, and the trace becomes all
        // zeros.
        if (!std::isfinite(lowest))
            lowest = 0;
        std::replace_if(
            t.y.begin(), t.y.end(), [&](double v) { return !finite(v); }, lowest);
    }
    // The highest sample, over four running maxima: one alone waits on each comparison.
    double high[4] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (std::size_t i = 0; i < t.n; ++i)
        high[i % 4] = std::max(high[i % 4], t.y[i]);
    t.top = t.n > 0 ? std::max(std::max(high[0], high[1]), std::max(high[2], high[3])) : 0;

    // The ranges of parameters any instrument may store; outside them, a value is nonsense.
    t.spacing = plausible(in.spacing, 1e-6, 1e6) ? in.spacing : 0;
    t.origin = std::isfinite(in.origin) && t.spacing > 0 ? in.origin : 0;
    // An origin of -50 m at 0.5 m per sample puts the zero at sample 100. The limit to `n` comes
    // before the cast, since a double too large for the integer type has no defined conversion.
    if (t.origin < 0)
        t.zero = static_cast<std::size_t>(std::min(std::round(-t.origin / t.spacing), static_cast<double>(t.n)));
    t.pulseWidth = plausible(in.pulseWidth, 0.1, 1e6) ? in.pulseWidth : 0;
    t.backscatter = plausible(in.backscatter, -120, -30) ? in.backscatter : kTuning.defaultBackscatter;
    if (t.spacing > 0 && t.pulseWidth > 0) {
        const double pulseMetres = sor::pulseLengthMetres(t.pulseWidth, in.groupIndex);
        t.pulse = static_cast<std::size_t>(std::clamp(std::round(pulseMetres / t.spacing), 1.0, 1e6));
    }
    // Under four samples the quarter is 0, so the outer maximum keeps the pulse at 1.
    t.pulse = std::max<std::size_t>(1, std::min(t.pulse, t.n / kTuning.shortestTracePulses));
    // A pulse of 5 samples gives max(10, 16) = 16, and a long window of 64.
    t.window = std::max<std::size_t>(kTuning.windowPulses * t.pulse, kTuning.shortestWindow);
    t.longWindow = kTuning.longWindows * t.window;

    t.thresholds = in.thresholds;
    const Thresholds defaults;
    if (!kSpliceLossRange.holds(t.thresholds.spliceLoss))
        t.thresholds.spliceLoss = defaults.spliceLoss;
    if (!kReflectanceRange.holds(t.thresholds.reflectance))
        t.thresholds.reflectance = defaults.reflectance;
    if (!kEndOfFiberRange.holds(t.thresholds.endOfFiber))
        t.thresholds.endOfFiber = defaults.endOfFiber;
    return t;
}

} // namespace analysis::stages
