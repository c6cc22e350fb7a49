// The decoders' arithmetic on stored values.
#pragma once

#include <cstdint>

namespace sor {

// Floored remainder a - floor(a / b) * b.
double mod(double a, double b);
// Stored sample value -> level in dB (-v / 1000).
double dB(std::int64_t v);

} // namespace sor
