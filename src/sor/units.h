// The decoders' arithmetic on stored values.
#pragma once

#include <cstdint>

namespace sor {

// Stored sample value -> level in dB (-v / 1000).
double dB(std::int64_t v);
// Stored sample value with its group's scale factor (1000 = 1.0) -> level in dB,
// -v * factor / 1000 / 1000. A factor of 1000 gives exactly dB(v).
double level(std::int64_t v, std::int64_t scaleFactor);

} // namespace sor
