// The end once the events are measured: no event may lose as much as the end
// threshold and leave the fibre going on. Internal to the analysis.
#pragma once

#include "analysis/analysis.h"
#include "analysis/stages/detect.h"
#include "analysis/stages/fit.h"
#include "analysis/stages/measure.h"
#include "analysis/stages/trace.h"

#include <vector>

namespace analysis::stages {

// The first event of `events` (measured, as eventsOf gives them for `found`, laid out
// as `layout`) whose loss reaches the end threshold becomes the end, and those after
// it go; where a reflection before it leaves no fibre between the two (a receiver
// recovering from it, its tail), the end is that reflection. Whether `found` changed.
bool endAtDeepLoss(const Trace& t, const Sums& sums, const Layout& layout, const std::vector<Event>& events,
                   std::vector<Found>& found);

} // namespace analysis::stages
