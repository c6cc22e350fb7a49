// The link a technician certifies, measured on the trace: where it lies between the
// launch and receive cords, its loss from the level at its start to the level at its
// end, and the attenuation of its fibre with the events left out. What a report,
// a summary or `analyse` prints when the trace stores no figure of its own. No Qt.
#pragma once

#include "analysis/analysis.h"
#include "sor/linkEvents.h"
#include "sor/otdrRawData.h"

#include <optional>
#include <string_view>
#include <vector>

namespace analysis {

struct LinkFigures {
    sor::SpanBounds span;              // where the link lies (sor::spanBounds)
    std::optional<double> length;      // m, the span's; nullopt without an end
    std::optional<double> loss;        // dB: the level at the span's start less the level at its end
    std::optional<double> attenuation; // dB/km: one slope fitted over the span's stretches of fibre
};

// `events` by position, the launch first, each with its dead zone (an analysis'
// events, or a trace's as eventsOnTrace gives them). The loss takes the fibre's line
// before the connector the span starts at and after the one it ends at, so that both
// connectors count; at the launch, the line after it; at the end of the fibre, the
// line before it; at a bare distance, the line of the fibre there. Nullopt figures
// where the trace leaves too little fibre to fit.
LinkFigures measureLink(const TraceInput& input, const std::vector<Event>& events, const sor::Cords& cords);

// The same for a trace's own key events (or the events put in its place).
LinkFigures measureLink(const sor::OtdrRawData& record, const sor::Cords& cords);

// A trace's key events as the fits see them, by position: the launch first (at the
// instrument's zero when the trace stores none), the events of the link and its
// cords, the end of the fibre last; ghosts and events past the end are left out.
std::vector<Event> eventsOnTrace(const sor::OtdrRawData& record, const TraceInput& input);

// Events known by kind and position (a pair's, say) placed on the trace's samples for
// the fits: each one's sample and dead zone. By position, the launch first.
std::vector<Event> placedOnTrace(const TraceInput& input, std::vector<Event> events);

// Whether an event at `position` belongs to the span (its two connectors included).
bool inSpan(const sor::SpanBounds& span, double position);

// The link's loss a page prints: the stored one, unless the trace stores none, one
// of 0 or less, or one that the trace plainly contradicts (more than 1 dB under the
// loss measured on it and under half of it); then the measured one. Cords put the
// span's loss in place of any stored one: the instrument's covers the cords too.
enum class LossSource { Stored, Trace };
struct LinkLoss {
    std::optional<double> value; // dB
    LossSource source = LossSource::Stored;
};
LinkLoss linkLoss(std::optional<double> stored, const LinkFigures& figures, const sor::Cords& cords);
// "stored", "trace".
std::string_view lossSourceName(LossSource source);

} // namespace analysis
