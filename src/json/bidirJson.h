// A pair of traces measured from both ends as one JSON document: what
// `tracelume-cli bidir` prints.
#pragma once

#include "bidir/bidir.h"

#include <string>

namespace json {

// {"Events": [...], "FiberLength", "FiberLengthAB", "FiberLengthBA", "TotalLoss",
// "TotalLossAB", "TotalLossBA", "MatchTolerance", "Shift", "Warnings"}. Metres and
// dB to three decimals; absent values are null.
std::string bidirJson(const bidir::Result& result);

} // namespace json
