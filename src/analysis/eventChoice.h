// Which events a report, the batch and the summary show: the instrument's, the
// analysis', or the analysis' only for a trace that stores none. The one place
// that turns a trace and that choice into key events, and the analysis' events
// into the key events a saved trace stores.
#pragma once

#include "analysis/analysis.h"
#include "sor/otdrRawData.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace analysis {

enum class EventSource {
    Stored,   // the instrument's key events
    Analysed, // Tracelume's own
    Auto,     // the instrument's, or Tracelume's for a trace that stores none
};

// "stored", "analysed", "auto"; nullopt for any other name.
std::optional<EventSource> eventSourceFromName(std::string_view name);

// Thresholds a user gave; the others come from the trace, else the defaults.
struct GivenThresholds {
    std::optional<double> spliceLoss;  // dB
    std::optional<double> reflectance; // dB
    std::optional<double> endOfFiber;  // dB
};

// The trace's stored thresholds (else the defaults) with the given ones in their place.
Thresholds thresholdsFor(const sor::OtdrRawData& record, const GivenThresholds& given);

// The trace analysed with the stored thresholds, where not given.
Analysis analyseRecord(const sor::OtdrRawData& record, const GivenThresholds& given);

struct EventChoice {
    EventSource source = EventSource::Auto;
    GivenThresholds thresholds; // used when the trace is analysed
};

// The analysis' events as the key events of `record`, numbered from 1 in order of
// position: the type code says reflective ("1", "2" when saturated) or not ("0"),
// found ("F") or the end of the fibre ("E"), and the method ("LS", "2P"), a ghost's
// comment "ghost"; times and
// markers (the event's start and the end of its dead zone, its neighbours') in the
// trace's own time unit. Every value fits the key-events block.
std::vector<sor::OTDREvent> keyEvents(const Analysis& analysis, const sor::OtdrRawData& record);
// The total loss a trace saved with the analysis' events stores (sor::TraceEdits::TotalLoss):
// the analysed one, or 0 (a stored 0 reads back as none) when the analysis found no end, so
// that the instrument's total for its own events is never kept beside other events.
double totalLossToStore(const std::optional<double>& analysedTotalLoss);

// What a stored key event is, by the rules every view of the trace shares: the end of
// the fibre (`end`, sor::fiberEndEvent), the launch (`launch`, sor::linkEvents), else
// reflective by its type code, a gainer by a negative loss, or non-reflective.
EventKind storedEventKind(const sor::OTDREvent& event, const sor::OTDREvent* launch, const sor::OTDREvent* end);

// The events a report or summary of the trace shows.
struct ShownEvents {
    std::map<std::int64_t, sor::OTDREvent> events; // by number
    std::optional<double> totalLoss;               // dB
    std::optional<Thresholds> analysedWith;        // set when they come from the analysis: the thresholds used
};
// Whether `choice` takes the analysis' events for `record` rather than its stored ones.
bool usesAnalysis(const sor::OtdrRawData& record, const EventChoice& choice);

ShownEvents shownEvents(const sor::OtdrRawData& record, const EventChoice& choice);

// Puts them into `record` instead of its own (events, total loss, fibre length), so
// that everything drawn or summed from the record (plot, event table, form values,
// summary row) shows them.
void showEvents(sor::OtdrRawData& record, ShownEvents shown);

} // namespace analysis
