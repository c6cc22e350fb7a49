#include "sor/fiberRules.h"

#include "text/plainText.h"

#include <charconv>
#include <cmath>

namespace sor {

namespace {

constexpr double kLightSpeed = 299792458.0; // m/s
// Our bound: above any optical wavelength, and a whole number of nm below it fits any integer.
constexpr double kMostWavelength = 1e5; // nm

bool plausibleWavelength(double nm)
{
    return std::isfinite(nm) && nm > 0 && nm < kMostWavelength;
}

} // namespace

double usableGroupIndex(double stored)
{
    return std::isfinite(stored) && stored >= kLeastGroupIndex && stored <= kMostGroupIndex ? stored
                                                                                            : kDefaultGroupIndex;
}

double pulseLengthMetres(double pulseWidthNs, double groupIndex)
{
    if (!(pulseWidthNs > 0))
        return 0;
    return kLightSpeed * pulseWidthNs * 1e-9 / (2 * usableGroupIndex(groupIndex));
}

double pulseLengthMetres(const FixInfo& fixed)
{
    if (fixed.PulseWidth.empty())
        return 0;
    return pulseLengthMetres(static_cast<double>(fixed.PulseWidth.front()), fixed.IOR);
}

std::optional<double> nominalWavelength(const GenParam& general)
{
    const std::string text = text::trimmed(general.OTDRWavelength);
    double nm = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), nm);
    if (error == std::errc() && end == text.data() + text.size() && plausibleWavelength(nm))
        return nm;
    return std::nullopt;
}

std::optional<double> wavelengthNm(const OtdrRawData& record)
{
    if (const auto nominal = nominalWavelength(record.GeneralParams))
        return nominal;
    const double actual = std::round(record.FixedParams.ActualWL);
    if (plausibleWavelength(actual))
        return actual;
    return std::nullopt;
}

bool isReflective(std::string_view typeCode)
{
    return !typeCode.empty() && (typeCode.front() == '1' || typeCode.front() == '2');
}

bool isSaturated(std::string_view typeCode)
{
    return !typeCode.empty() && typeCode.front() == '2';
}

bool isNonReflective(std::string_view typeCode)
{
    return !typeCode.empty() && typeCode.front() == '0';
}

} // namespace sor
