// The measurement values the form accepts as numbers only (wavelength, IOR, pulse
// width), and what a new IOR does to the trace's distances.
#pragma once

#include "sor/fiberRules.h"
#include "sor/otdrRawData.h"

#include <QString>

#include <optional>

namespace form {

enum class NumericField { Wavelength, Ior, PulseWidth };

// Why `text` cannot stand in the field, in a few words to show beside it; nullopt
// when it can. An empty field is allowed (a trace may store no value). Numbers use
// "." as the point whatever the locale, as instruments write them.
std::optional<QString> numericFieldProblem(NumericField field, const QString& text);

// The field's value as a number, nullopt when it has a problem or is empty.
std::optional<double> numericFieldValue(NumericField field, const QString& text);

// The trace as the instrument would have drawn it with group index `ior`: distances
// come from the light's travel time, so every one of them (samples, events, scan
// ranges, resolutions, the fibre's length, the acquisition offset) scales by the
// stored IOR over the new one, and the IOR and fibre speed are replaced. A trace
// without a usable stored IOR, or an `ior` that is not a group index, comes back
// unchanged.
sor::OtdrRawData withGroupIndex(sor::OtdrRawData record, double ior);

// Group indices of real fibres lie well inside this; wider values are typing errors.
// The same bounds as a stored group index's.
inline constexpr double kLeastIor = sor::kLeastGroupIndex;
inline constexpr double kMostIor = sor::kMostGroupIndex;

} // namespace form
