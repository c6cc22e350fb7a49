// The analysis of a trace as one JSON document: what `tracelume-cli analyse` prints.
#pragma once

#include "analysis/analysis.h"
#include "analysis/linkFigures.h"

#include <string>

namespace json {

// {"Events": [...], "Sections": [...], "FiberLength", "TotalLoss", "Thresholds"}, and
// with the link's figures "Span": {"Start", "End", "Length", "Loss", "Attenuation"}
// and each event's "InSpan". Metres, dB and dB/km, to three decimals; absent values
// are null.
std::string analysisJson(const analysis::Analysis& result, const analysis::LinkFigures* link = nullptr);

} // namespace json
