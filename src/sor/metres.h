// The record's distances in metres. The record keeps them as the reader made them
// ("scaled distance", kScaledPerMetre times the metres); everything past the reader
// and the writer takes its metres from here and never divides by the scale itself.
#pragma once

#include "sor/otdrRawData.h"

#include <optional>
#include <string>

namespace sor {

// A record distance (an event's position, a data point's x) in metres.
double metresOf(double scaledDistance);

// An event's position in metres: NaN when the trace does not know it.
double eventMetres(const OTDREvent& event);
// The position an event at `metres` is stored at in the record: scaled distance to
// three decimals, as the reader keeps a stored event's.
double storedEventPosition(double metres);

// The distance between samples of the first pulse width, metres (as stored, which
// may be 0 or not finite); nullopt when the trace lists no pulse width.
std::optional<double> sampleSpacingMetres(const FixInfo& fixed);
// How far the first pulse width's scan reached, metres (its samples times their
// spacing); nullopt when the trace lists no pulse width or the range is not finite.
std::optional<double> scanRangeMetres(const FixInfo& fixed);
// Why no distance on the trace can be known: "no distances: the trace's group index is 0"
// (no fibre speed turns its travel times into metres) or "... sample spacing is 0" (its
// samples all at one place); nullopt when its distances can be known. Such a trace's
// events and length are no measurement: it gets a reader warning and no verdict.
std::optional<std::string> missingDistances(const FixInfo& fixed);

// The one-way travel time to `metres`, in the stored time unit (100 ps), at the
// record's fibre speed, unrounded; nullopt when the trace has no usable fibre speed.
std::optional<double> timeUnitsAt(const FixInfo& fixed, double metres);

} // namespace sor
