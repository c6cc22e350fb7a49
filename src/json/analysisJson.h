// The analysis of a trace as one JSON document: what `tracelume-cli analyse` prints.
#pragma once

#include "analysis/analysis.h"

#include <string>

namespace json {

// {"Events": [...], "Sections": [...], "FiberLength", "TotalLoss", "Thresholds"}.
// Metres, dB and dB/km, to three decimals; absent values are null.
std::string analysisJson(const analysis::Analysis& result);

} // namespace json
