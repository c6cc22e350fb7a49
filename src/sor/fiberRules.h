// The rules about the fibre that every module applies to a trace the same way: the
// group index to measure with, a pulse's length in the fibre, the wavelength, and
// what an event's type code says about its reflection. One definition each.
#pragma once

#include "sor/otdrRawData.h"

#include <optional>
#include <string_view>

namespace sor {

// Where a trace stores no usable group index, a singlemode fibre's.
inline constexpr double kDefaultGroupIndex = 1.468;
// Group indexes we take as stored. Our choice: light cannot travel faster than in
// vacuum (1), and no glass or polymer fibre comes near 2 (the form accepts the same).
inline constexpr double kLeastGroupIndex = 1.0;
inline constexpr double kMostGroupIndex = 2.0;

// `stored` when it is a plausible group index, else kDefaultGroupIndex.
double usableGroupIndex(double stored);

// How long a pulse of `pulseWidthNs` is in the fibre, one way (half its round trip),
// in metres, at usableGroupIndex(groupIndex); 0 for a width that is not above 0.
double pulseLengthMetres(double pulseWidthNs, double groupIndex);
// The same for the trace's first pulse width; 0 when it lists none.
double pulseLengthMetres(const FixInfo& fixed);

// The general parameters' nominal wavelength, nm: the stored text when it is a
// plausible wavelength; nullopt otherwise.
std::optional<double> nominalWavelength(const GenParam& general);
// The trace's wavelength, nm: the nominal one, else the actual wavelength rounded to
// whole nm; nullopt when the trace stores neither.
std::optional<double> wavelengthNm(const OtdrRawData& record);

// What an event type code's first character says: "1" reflective, "2" reflective
// and saturated (too strong to measure), "0" non-reflective. Anything else is neither.
bool isReflective(std::string_view typeCode);
bool isSaturated(std::string_view typeCode);
bool isNonReflective(std::string_view typeCode);

} // namespace sor
