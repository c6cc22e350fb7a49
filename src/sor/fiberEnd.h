// Where the fibre ends, from the key events.
#pragma once

#include "sor/otdrRawData.h"

#include <optional>

namespace sor {

// Whether the event marks the fibre's end: the second character of its type code
// is "E" (end of fibre) or "D" (end of fibre moved by the user), in either case.
bool isEndOfFiber(const OTDREvent& event);

// The position of the nearest end-of-fibre event in metres, or nullopt when the
// trace has none with a known position.
std::optional<double> fiberEndMetres(const OtdrRawData& record);

} // namespace sor
