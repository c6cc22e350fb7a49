#include "analysis/stages/floor.h"

#include "analysis/stages/tuning.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace analysis::stages {

Floor findFloor(const Trace& t, const Sums& sums)
{
    Floor f;
    f.from = t.n;
    if (t.n < kTuning.fewestFloorSamples)
        return f;
    // Stretches long enough that the mean of noise clipped at the bottom of the
    // scale (most of its samples) and its spikes settles.
    const std::size_t piece = std::max<std::size_t>(t.pulse, kTuning.floorPiece);
    // The last twentieth of the trace, where an instrument's range reaches past the
    // fibre: the median and spread of its means over a pulse.
    const std::size_t tail =
        std::min(t.n, std::max<std::size_t>(kTuning.floorTailPieces * piece, t.n / kTuning.floorTailFraction));
    std::vector<double> means;
    for (std::size_t a = t.n - tail; a + piece <= t.n; a += piece)
        means.push_back(sums.mean(a, a + piece));
    if (means.empty())
        return f;
    std::vector<double> spread = means;
    f.level = median(means);
    f.ceiling = f.level + kTuning.floorCeilingSpreads * robustSpread(spread) + kTuning.floorCeilingMargin;
    // Noise rises above the ceiling now and then, a fibre stays above it: the
    // first run of three stretches above it, and clearly above it together (noise
    // with deep spikes makes such runs of its own), ends the noise.
    std::size_t run = 0;
    for (std::size_t b = t.n; b >= piece; b -= piece) {
        const std::size_t a = b - piece;
        if (sums.mean(a, b) > f.ceiling) {
            if (++run >= kTuning.floorRunPieces &&
                sums.mean(a, a + kTuning.floorRunPieces * piece) > f.ceiling + (f.ceiling - f.level) / 2)
                break;
        } else {
            run = 0;
            f.from = a;
        }
    }
    return f;
}

bool endsFiber(const Trace& t, const Sums& sums, const Floor& floor, double levelBefore, double fibreSlope,
               std::size_t after)
{
    if (floor.from >= t.n || after >= t.n || levelBefore - floor.level < t.thresholds.endOfFiber)
        return false;
    const std::size_t q = std::max<std::size_t>(t.pulse, kTuning.floorPiece);
    const double next = sums.mean(after, std::min(t.n, after + q));
    if (next <= floor.ceiling)
        return true;
    // Between the event and the noise, the tail of the event itself, not fibre:
    // the trace falls there much faster than the fibre before it. Judged on a
    // stretch that stays clear of the final fall into the noise.
    if (floor.from <= after)
        return true;
    const std::size_t span = floor.from - after;
    const std::size_t clear = std::max(kTuning.endClearPulses * t.pulse, q / 2);
    const std::size_t reach =
        std::min(std::max(kTuning.endTailPieces * q, span / kTuning.endTailFraction), span > clear ? span - clear : 0);
    // Too short a stretch for slopes: the level after the event tells. So it does where
    // the trace lies next to the noise already (the ceiling is drawn from few stretches,
    // noise passes it now and then) and has fallen by the threshold.
    const bool fallen = next <= levelBefore - t.thresholds.endOfFiber;
    const bool nearFloor = next <= floor.level + kTuning.endNearFloor * (floor.ceiling - floor.level);
    if (reach < kTuning.endShortestTail || (reach < q && nearFloor))
        return fallen;
    if (fallen && nearFloor)
        return true;
    // The gentlest of four pieces: an event further on steepens one piece, a tail
    // steepens all of them.
    double gentlest = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < kTuning.endTailSlopes; ++k)
        gentlest = std::min(gentlest, -sums.fit(after + k * reach / kTuning.endTailSlopes,
                                                after + (k + 1) * reach / kTuning.endTailSlopes)
                                           .slope);
    const double fibre = std::max(-fibreSlope, 0.0);
    if (t.spacing <= 0)
        return gentlest > kTuning.endTailSteepnessUnscaled * fibre;
    return gentlest > std::max(kTuning.fastestFibre * t.spacing / 1000, kTuning.endTailSteepness * fibre);
}

} // namespace analysis::stages
