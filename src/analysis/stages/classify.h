// Classification: which of the events detection found stay events, and of what
// kind, once measured over the fibre between them. Internal to the analysis.
#pragma once

#include "analysis/stages/detect.h"
#include "analysis/stages/fit.h"
#include "analysis/stages/trace.h"

#include <vector>

namespace analysis::stages {

// `found`: the launch first, by position. Steps whose measured loss stays under the
// splice threshold are not events: the smallest such one goes and the rest are
// measured again, since its neighbours' fits then grow. A peak whose reflectance,
// measured over the fibre before it, stays under its threshold (and that is not
// cut at the top) is no reflective event: its loss decides as a step's does. Each
// step is a gainer or non-reflective by the sign of its loss.
std::vector<Found> classify(const Trace& t, const Sums& sums, std::vector<Found> found);

} // namespace analysis::stages
