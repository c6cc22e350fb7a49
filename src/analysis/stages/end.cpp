#include "analysis/stages/end.h"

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

} // namespace analysis::stages
