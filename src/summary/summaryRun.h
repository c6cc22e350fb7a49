// The rows of `tracelume-cli summary`: every trace named (or every pair of traces
// from both ends) loaded, summarised and judged, in the order of the names. The one
// run the command line and the Python module share. No Qt.
#pragma once

#include "analysis/eventChoice.h"
#include "profile/profile.h"
#include "sor/linkEvents.h"
#include "summary/traceSummary.h"
#include "text/codePage.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace summary {

struct SummaryRequest {
    std::vector<std::string> files; // traces and folders, file-system bytes
    std::string otherEnd;           // the traces from end B (a trace, or a folder); "" for one trace per row
    bool recursive = false;
    Thresholds limits;
    analysis::EventChoice events;
    std::optional<double> matchTolerance; // pairs: metres; unset: bidir's own
    text::Encoding encoding = text::Encoding::Automatic;
    std::optional<long long> firstFiberNo;
    sor::Cords cords;                          // the launch and receive cords: the link lies between them
    const profile::Profile* profile = nullptr; // the verdicts' profile, with the free limits in place
};

// Called with the name and the reason of each trace (or pair) that fails, as it fails.
using FailureSink = std::function<void(const std::string& path, const std::string& reason)>;

// One row per trace (or pair), the names that could not be read first, each failed
// with its reason; the bends and the profile's verdicts set (judgeRows).
std::vector<SummaryRow> summaryRows(const SummaryRequest& request, const FailureSink& failed = {});

} // namespace summary
