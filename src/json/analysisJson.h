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

// A value as the analysis' and the pair's documents print it: to three decimals, a
// millimetre or a thousandth of a dB; more would be noise. The Python module gives
// the same values.
double toThousandths(double v);

} // namespace json
