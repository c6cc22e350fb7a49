// Where the fibre ends, from the key events: the one rule the dump, the form, the
// report, the summary and the window all use.
#pragma once

#include "sor/otdrRawData.h"

#include <optional>
#include <string_view>
#include <vector>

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

namespace sor {

// The launch: an event at the start of the trace (within the first sample
// spacing), where the instrument's front connector or launch cable begins; nullptr
// when the trace stores none there.
const OTDREvent* launchEvent(const OtdrRawData& record);

// The events of the link, in order of position: after the launch and before the
// end of fibre, or before an out-of-range event ("O" in the type code's second
// place), whichever comes first. Events after it (ghosts, noise) and events whose
// position is unknown are not among them. Worst values and verdicts count these.
std::vector<const OTDREvent*> linkEvents(const OtdrRawData& record);

} // namespace sor
