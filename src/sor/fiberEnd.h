// Where the fibre ends, from the key events: the one rule the dump, the form, the
// report, the summary and the window all use.
//
// The fibre length is where the end lies from the instrument's zero: the distance the
// trace's events are measured from (the front panel, or the end of a launch cable the
// user set off), not from the launch event nor from the first sample. It is the
// end-of-fibre event's position (fiberEndMetres) for stored events and the end's
// position for the analysis' (analysis::Analysis::fiberLength), so that a trace saved
// with its analysis reads back with the length the analysis found, and `analyse`, the
// summary, the report, a pair and a profile's length limits all give the same figure.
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
