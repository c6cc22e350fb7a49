/*
 * Re-measures detected events against the fibre on either side and drops the steps too small to
 * count, one per pass. Each pass rebuilds the layout from the surviving events, so losses are
 * taken over the merged stretches. It ends when a pass finds nothing to drop.
 */
#include "analysis/stages/classify.h"

#include "analysis/stages/measure.h"
#include "analysis/stages/tuning.h"

#include <cmath>
#include <limits>

namespace analysis::stages {

namespace {

// Whether the reflective event `k` of `found` keeps its reflectance over the
// threshold, measured over the fibre before it (or stays reflective, cut at the top).
bool staysReflective(const Trace& t, const Sums& sums, const std::vector<Found>& found, const Layout& layout,
                     std::size_t k)
{
    const Stretch& before = layout.stretches[k - 1];
    // Too short a stretch gives no usable line, so the level just before the event stands in; the
    // check on 0 keeps the unsigned index from wrapping.
    const double base = before.size() >= kTuning.minFitSamples
                            ? lineOver(t, sums, before.first, before.last)->at(t.metres(found[k].peak))
                            : levelNear(t, sums, found[k].index > 0 ? found[k].index - 1 : 0, true);
    const std::optional<double> r = reflectanceOf(t, t.y[found[k].peak] - base);
    return found[k].saturated || (r && *r >= t.thresholds.reflectance);
}

} // namespace

std::vector<Found> classify(const Trace& t, const Sums& sums, std::vector<Found> found)
{
    for (;;) {
        const Layout layout = layoutOf(t, eventsOf(t, found));
        std::size_t weakest = 0;
        double weakestLoss = std::numeric_limits<double>::infinity();
        for (std::size_t k = 1; k < found.size(); ++k) {
            if (found[k].kind == EventKind::Reflective) {
                if (staysReflective(t, sums, found, layout, k))
                    continue;
            } else if (found[k].kind != EventKind::NonReflective && found[k].kind != EventKind::Gainer) {
                continue;
            }
            const double loss = measureLoss(t, sums, found[k].index, layout.stretches[k - 1], layout.stretches[k]).loss;
            // A demoted peak keeps this kind, so later passes no longer test its reflectance.
            found[k].kind = loss < 0 ? EventKind::Gainer : EventKind::NonReflective;
            // With a threshold of 0.05, losses of 0.03 and -0.01 drop the second first.
            if (std::abs(loss) < t.thresholds.spliceLoss && std::abs(loss) < weakestLoss) {
                weakest = k;
                weakestLoss = std::abs(loss);
            }
        }
        // Index 0, the launch, is never a candidate, so 0 means none.
        if (weakest == 0)
            break;
        found.erase(found.begin() + static_cast<std::ptrdiff_t>(weakest));
    }
    return found;
}

} // namespace analysis::stages
