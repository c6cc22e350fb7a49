// The decoders' arithmetic on stored values.
#pragma once

#include <cstdint>

namespace sor {

// Stored sample value -> level in dB (-v / 1000).
double dB(std::int64_t v);
// Stored sample value with its group's scale factor (1000 = 1.0) -> level in dB,
// -v * factor / 1000 / 1000. A factor of 1000 gives exactly dB(v).
double level(std::int64_t v, std::int64_t scaleFactor);

struct FixInfo;

// Scaled distance of the trace's first sample from the instrument's zero, which is
// where its events are measured from: the front panel (stored as its time in the
// trace, or else as the acquisition offset, the time of the first sample from it),
// moved on by the user offset (a launch cable). 0 for a trace that stores neither.
double firstSampleDistance(const FixInfo& fixed, double userOffset);

} // namespace sor
