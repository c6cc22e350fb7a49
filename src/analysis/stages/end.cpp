#include "analysis/stages/end.h"

#include "analysis/stages/edges.h"
#include "analysis/stages/tuning.h"

#include <cmath>

namespace analysis::stages {

namespace {

// Whether the stretch holds fibre: long enough for a fit, no steeper than a fibre.
bool holdsFibre(const Trace& t, const Sums& sums, const Stretch& s)
{
    if (s.size() < std::max(kTuning.minFitSamples, t.pulse))
        return false;
    const std::optional<Line> line = lineOver(t, sums, s.first, s.last);
    return line && (!(t.spacing > 0) || std::abs(line->attenuation()) <= kTuning.steepestFibre);
}

} // namespace

bool endAtDeepLoss(const Trace& t, const Sums& sums, const Layout& layout, const std::vector<Event>& events,
                   std::vector<Found>& found)
{
    for (std::size_t k = 1; k < events.size() && k < found.size(); ++k) {
        const Event& e = events[k];
        if (e.kind == EventKind::End)
            return false;
        if (e.kind == EventKind::Gainer || e.ghost || !e.loss || *e.loss < t.thresholds.endOfFiber)
            continue;
        std::size_t end = k;
        if (k >= 2 && found[k - 1].kind == EventKind::Reflective && !holdsFibre(t, sums, layout.stretches[k - 1]))
            end = k - 1;
        found.resize(end + 1);
        found[end].kind = EventKind::End;
        return true;
    }
    return false;
}

std::optional<Found> fallIntoNoise(const Trace& t, const Sums& sums, const Floor& floor)
{
    if (floor.from >= t.n)
        return std::nullopt;
    // The fibre's line, fitted clear of the fall (a pulse smears it, the floor's first
    // piece may hold its foot).
    const std::size_t clear = kTuning.endFallPulses * t.pulse + std::max<std::size_t>(t.pulse, kTuning.floorPiece);
    if (floor.from < clear + kTuning.minFitSamples)
        return std::nullopt;
    const std::size_t b = floor.from - clear;
    const std::size_t a = b > 2 * t.window ? b - 2 * t.window : 0;
    if (b < a + kTuning.minFitSamples)
        return std::nullopt;
    const Sums::Fit line = sums.fit(a, b);
    const double depth = line.at(static_cast<double>(b)) - floor.level;
    if (depth < ontoNoiseDepth(t))
        return std::nullopt;
    // The middle of the fall, then back to where it leaves the line.
    const std::size_t h = std::max<std::size_t>(1, t.pulse / kTuning.levelPulseFraction);
    std::size_t mid = b;
    while (mid + h < floor.from &&
           line.at(static_cast<double>(mid)) - sums.mean(mid, mid + h) < kTuning.stepMiddle * depth)
        ++mid;
    const std::size_t start =
        leadingEdge(t, line, a, mid, mid, -1, t.pulse, kTuning.stepEdgeReachPulses * t.pulse, startPace(depth));
    return Found{EventKind::End, start, std::max(start + 1, floor.from), start, false, false};
}

} // namespace analysis::stages
