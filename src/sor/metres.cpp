/*
 * Converts between the record's scaled distances, metres and stored travel-time units, and tells
 * when a trace's distances mean nothing. Values that the record lacks or that cannot be used come
 * back as nullopt.
 */
#include "sor/metres.h"

#include <cmath>

namespace sor {

double metresOf(double scaledDistance)
{
    return scaledDistance / kScaledPerMetre;
}

double eventMetres(const OTDREvent& event)
{
    return metresOf(event.EventLocM);
}

double storedEventPosition(double metres)
{
    // For 0.123456789 m the scaled 12345.6789 is kept as 12345.679.
    return std::round(metres * kScaledPerMetre * 1000) / 1000;
}

std::optional<double> sampleSpacingMetres(const FixInfo& fixed)
{
    if (fixed.Resolution.empty())
        return std::nullopt;
    return metresOf(fixed.Resolution.front());
}

std::optional<double> scanRangeMetres(const FixInfo& fixed)
{
    if (fixed.Range.empty() || !std::isfinite(fixed.Range.front()))
        return std::nullopt;
    return metresOf(fixed.Range.front());
}

std::optional<std::string> missingDistances(const FixInfo& fixed)
{
    // Negated comparisons so that NaN is caught along with 0 and negative values.
    if (!(fixed.IOR > 0))
        return "no distances: the trace's group index is 0";
    const bool sampled = !fixed.SampleQTY.empty() && fixed.SampleQTY.front() > 0;
    if (sampled && !fixed.Resolution.empty() && !(fixed.Resolution.front() > 0))
        return "no distances: the trace's sample spacing is 0";
    return std::nullopt;
}

std::optional<double> timeUnitsAt(const FixInfo& fixed, double metres)
{
    // FiberSpeed is scaled distance per microsecond, the reader's rule; 100 ps is 0.0001 of one.
    const double perUnit = 0.0001 * fixed.FiberSpeed;
    // An infinite speed would turn every distance into time 0.
    if (!std::isfinite(perUnit) || !(perUnit > 0))
        return std::nullopt;
    // At a FiberSpeed of 20000000 a unit covers 2000 scaled, so 1000 m gives 50000 units, or 5
    // microseconds.
    return metres * kScaledPerMetre / perUnit;
}

} // namespace sor
