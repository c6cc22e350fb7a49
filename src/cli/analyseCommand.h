// `tracelume-cli analyse`: the trace's own analysis as one JSON document.
#pragma once

#include "analysis/eventChoice.h"
#include "sor/linkEvents.h"

#include <string>

namespace cli {

// Thresholds the user gave; the others come from the trace or the defaults.
using AnalyseOptions = analysis::GivenThresholds;

// Reads the trace, analyses it and prints the JSON, with the link between the cords
// measured, on standard output. Returns the exit status: 0, or 1 when the trace
// cannot be read or the output written.
int analyseCommand(const std::string& path, const AnalyseOptions& options, const sor::Cords& cords = {});

} // namespace cli
