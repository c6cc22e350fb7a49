// `tracelume-cli analyse`: the trace's own analysis as one JSON document.
#pragma once

#include <optional>
#include <string>

namespace cli {

// Thresholds the user gave; the others come from the trace or the defaults.
struct AnalyseOptions {
    std::optional<double> spliceLoss;  // dB
    std::optional<double> reflectance; // dB
    std::optional<double> endOfFiber;  // dB
};

// Reads the trace, analyses it and prints the JSON on standard output. Returns the
// exit status: 0, or 1 when the trace cannot be read or the output written.
int analyseCommand(const std::string& path, const AnalyseOptions& options);

} // namespace cli
