#include "analysis/stages/launch.h"

#include "analysis/stages/edges.h"
#include "analysis/stages/tuning.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace analysis::stages {

std::size_t leadIn(const Trace& t)
{
    std::size_t j = 1;
    while (j < t.n && t.y[j] == t.y[0])
        ++j;
    return j >= kTuning.shortestLeadIn && j < t.n / 2 && t.y[j] > t.y[0] ? j : 0;
}

Launch findLaunch(const Trace& t, const Sums& sums, const Noise& noise, const Floor& floor)
{
    const std::size_t n = t.n;
    const std::size_t margin = deadZoneMargin(t);
    Launch launch;
    launch.start = leadIn(t);
    const std::size_t head = std::min(
        n, launch.start + std::max<std::size_t>(kTuning.launchPeakPulses * t.pulse, kTuning.launchPeakSamples));
    std::size_t launchPeak = launch.start;
    for (std::size_t i = launch.start; i < head; ++i)
        if (t.y[i] > t.y[launchPeak])
            launchPeak = i;
    launchPeak = plateauEnd(t, launchPeak);
    launch.end = std::min(
        n, settle(t, sums, noise, launchPeak, std::numeric_limits<double>::quiet_NaN(), launchPeak + settleReach(t)) +
               margin);
    // A receiver slow to recover from the front-end reflection bends the trace down onto
    // the fibre's line over hundreds of metres, at first faster than any fibre falls,
    // then as slowly as some do: where the trace runs at the fibre's own slope (the
    // median of windows spread along it: events and the bend tilt only a few), the
    // launch ends.
    std::vector<double> slopes;
    const std::size_t fibreTo = std::min(n, floor.from);
    if (fibreTo > launch.end + kTuning.fibreSlopeSpanWindows * t.window) {
        const std::size_t span = fibreTo - launch.end - t.window;
        for (std::size_t k = 0; k < kTuning.fibreSlopeWindows; ++k) {
            const std::size_t a = launch.end + span * k / kTuning.fibreSlopeWindows;
            slopes.push_back(sums.fit(a, a + t.window).slope);
        }
    }
    if (!slopes.empty())
        launch.end = std::max(
            launch.end,
            std::min(n, settle(t, sums, noise, launchPeak, median(slopes), launch.end + settleReach(t)) + margin));
    return launch;
}

void startAtZero(const Trace& t, Detection& d)
{
    if (t.zero <= d.launchStart || t.zero >= t.n)
        return;
    if (d.ended && d.events.back().index <= t.zero + t.pulse)
        return; // the trace ends before the zero: nothing of the fibre to re-place
    std::size_t launchEnd = std::max(d.launchEnd, t.zero + 1);
    std::vector<Found> kept;
    for (const Found& f : d.events) {
        if (f.kind != EventKind::End && f.index <= t.zero + t.pulse) {
            // At the zero (its connector) it is the launch; before it, the lead's.
            if (f.index + t.pulse >= t.zero)
                launchEnd = std::max(launchEnd, f.end);
            continue;
        }
        kept.push_back(f);
    }
    d.events = std::move(kept);
    d.launchStart = t.zero;
    d.launchEnd = std::min(t.n, launchEnd);
}

} // namespace analysis::stages
