// Detection: the events along the fibre, each a peak or a step that stands over the
// noise and the thresholds, from the launch to the end of the fibre. Internal to the
// analysis.
#pragma once

#include "analysis/analysis.h"
#include "analysis/stages/fit.h"
#include "analysis/stages/floor.h"
#include "analysis/stages/trace.h"

#include <cstddef>
#include <vector>

namespace analysis::stages {

// An event as detection finds it, before it is measured.
struct Found {
    EventKind kind = EventKind::NonReflective;
    std::size_t index = 0;
    std::size_t end = 0;  // first sample past the dead zone
    std::size_t peak = 0; // the highest sample of its peak
    bool peaked = false;  // it has a peak
    bool saturated = false;
};

struct Detection {
    std::vector<Found> events; // after the launch, the end last when found
    std::size_t launchStart = 0;
    std::size_t launchEnd = 0;
    bool ended = false;
    Floor floor; // where the trace sinks into the noise
};

// Walks the fibre from the launch: where either detector stands over its noise, the
// event there is placed (its start, its dead zone) and judged a peak or a step; the
// first that ends the fibre stops the walk.
Detection detect(const Trace& t, const Sums& sums);

} // namespace analysis::stages
