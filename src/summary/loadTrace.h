// A trace loaded once for all that a batch or a summary makes of it: decoded, its
// chosen events in place (the analysis run only when the choice needs it), its
// summary row, and what the verdicts and the grouping of wavelengths need. No Qt.
#pragma once

#include "analysis/eventChoice.h"
#include "profile/verdict.h"
#include "sor/otdrRawData.h"
#include "summary/traceSummary.h"
#include "text/codePage.h"

#include <cstddef>
#include <optional>
#include <string>

namespace summary {

struct LoadChoices {
    Thresholds thresholds;
    analysis::EventChoice events; // the events the rows, the verdicts and the pages show
    text::Encoding encoding = text::Encoding::Automatic;
    std::optional<long long> firstFiberNo; // fibres numbered from here in the order of the traces
    sor::Cords cords;                      // the launch and receive cords: the link lies between them
};

struct LoadedTrace {
    // The file's bytes let go (nothing past the reader needs them), the chosen events
    // in place of the trace's own: the plot, the event list and the row all show them.
    sor::SorResult loaded;
    std::optional<analysis::Thresholds> analysedWith; // set when the events are the analysis': its thresholds
    SummaryRow row;                                   // failed, with the reason, when the trace could not be read
    std::optional<profile::TraceFacts> facts;         // nullopt when it could not be read
};

// Loads the trace at `path`, the `index`-th of its batch (its fibre number when
// they are numbered). Whatever goes wrong, out of memory included, fails the trace
// with the reason.
LoadedTrace loadTrace(const std::string& path, std::size_t index, const LoadChoices& choices);

// Called inside a catch block: what the work on a trace says of the exception that
// ended it ("out of memory", "unexpected error: ..."), for that trace's row.
std::string currentExceptionReason();

} // namespace summary
