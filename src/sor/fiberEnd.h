// Where the fibre ends, from the key events: the one rule the dump, the form, the
// report, the summary and the window all use.
#pragma once

#include "sor/otdrRawData.h"

#include <optional>
#include <string_view>

namespace sor {

// Whether an event type code marks the fibre's end: its second character is "E"
// (end of fibre) or "D" (end of fibre moved by the user), in either case.
bool isEndOfFiber(std::string_view typeCode);
bool isEndOfFiber(const OTDREvent& event);

// The end-of-fibre event nearest the start (several are possible), skipping events
// whose position is unknown; nullptr when there is none.
const OTDREvent* fiberEndEvent(const OtdrRawData& record);

// The position of that event in metres, or nullopt when the trace has none.
std::optional<double> fiberEndMetres(const OtdrRawData& record);

} // namespace sor
