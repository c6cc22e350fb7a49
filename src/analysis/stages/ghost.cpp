/*
 * Flags a nearly lossless reflection as a ghost by comparing its distance from the first event
 * with those of stronger events before it.
 */
#include "analysis/stages/ghost.h"

#include "analysis/stages/tuning.h"

#include <cmath>

namespace analysis::stages {

namespace {

// How strong a reflection is, for comparing two: a peak cut at the top is stronger
// than any it shows.
double strength(const Event& e)
{
    // Two saturated peaks tie, so neither can be the other's source.
    return e.saturated ? INFINITY : e.reflectance.value_or(-INFINITY);
}

} // namespace

void markGhosts(const Trace& t, std::vector<Event>& events)
{
    if (events.empty() || !(t.spacing > 0))
        return;
    const double zero = events.front().position;
    const double reach = std::max(static_cast<double>(t.pulse), kTuning.ghostSamples) * t.spacing;
    for (std::size_t k = 1; k < events.size(); ++k) {
        Event& e = events[k];
        if (e.kind != EventKind::Reflective || !e.reflectance ||
            std::abs(e.loss.value_or(0)) >= t.thresholds.spliceLoss)
            continue;
        // Events before k are already judged, so a ghost never serves as a source.
        for (std::size_t j = 1; j < k && !e.ghost; ++j) {
            const Event& source = events[j];
            const double distance = source.position - zero;
            if (source.ghost || !(distance > reach) || !(strength(source) > strength(e)))
                continue;
            // With a reach of 10 m and a source at 500 m, a peak at 1008 m lies 8 m off the
            // double: a ghost.
            for (std::size_t m = 2; m <= kTuning.ghostMultiples; ++m)
                if (std::abs(e.position - zero - static_cast<double>(m) * distance) <= reach)
                    e.ghost = true;
        }
    }
}

} // namespace analysis::stages
