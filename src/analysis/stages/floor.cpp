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
    // A last stretch that still holds a receiver's slow recovery, a ghost or deep spikes
    // scatters more than noise does: its ceiling is kept near the noise's level.
    f.ceiling = f.level + std::min(kTuning.floorCeilingSpreads * robustSpread(spread) + kTuning.floorCeilingMargin,
                                   kTuning.floorCeilingMost);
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

namespace {

// The gentlest fall (per sample) of four pieces of [after, after + reach): an event
// further on steepens one piece, a tail steepens all of them.
double gentlestFall(const Sums& sums, std::size_t after, std::size_t reach)
{
    double gentlest = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < kTuning.endTailSlopes; ++k)
        gentlest = std::min(gentlest, -sums.fit(after + k * reach / kTuning.endTailSlopes,
                                                after + (k + 1) * reach / kTuning.endTailSlopes)
                                           .slope);
    return gentlest;
}

bool recovers(const Trace& t, const Sums& sums, const Floor& floor, std::size_t after, std::size_t q)
{
    if (!(t.spacing > 0))
        return false;
    const std::size_t stop = std::min(floor.from, t.n);
    const std::size_t clear = std::max(kTuning.endClearPulses * t.pulse, q / 2);
    if (stop < after + clear + kTuning.endTailSlopes * q)
        return false;
    const std::size_t reach = stop - clear - after;
    return gentlestFall(sums, after, reach) > kTuning.fastestFibre * t.spacing / 1000;
}

} // namespace

double ontoNoiseDepth(const Trace& t)
{
    return std::min(t.thresholds.endOfFiber, kTuning.endOntoNoise);
}

bool endsFiber(const Trace& t, const Sums& sums, const Floor& floor, std::size_t from, double levelBefore,
               double fibreSlope, std::size_t after, bool overloaded)
{
    if (after >= t.n || after < from)
        return false;
    const std::size_t q = std::max<std::size_t>(t.pulse, kTuning.floorPiece);
    const std::size_t to = std::min(t.n, after + q);
    const double next = sums.mean(after, to);
    // No event loses as much as the end threshold and leaves fibre behind it: a fall
    // that deep (beyond the fibre's own along the event) ends the fibre, whatever
    // follows.
    const double fibreFall =
        std::max(-fibreSlope, 0.0) * (static_cast<double>(after + to) / 2 - static_cast<double>(from));
    if (next <= levelBefore - fibreFall - t.thresholds.endOfFiber)
        return true;
    // A fall onto the noise ends it too, where it is at least as deep as the default
    // threshold: an instrument's threshold deeper than the fibre stands over its
    // noise must not leave a fibre without an end.
    const double ontoNoise = ontoNoiseDepth(t);
    // A receiver that a reflection overloaded recovers over metres to kilometres: where
    // the trace after it runs nowhere at a fibre's slope, up to the noise or the end of
    // the trace, there is no fibre after it (however slowly it falls, and whether or
    // not the recovery reaches the noise within the trace).
    if (overloaded && recovers(t, sums, floor, after, q))
        return true;
    if (floor.from >= t.n || levelBefore - floor.level < ontoNoise)
        return false;
    const bool fallen = next <= levelBefore - ontoNoise;
    if (next <= floor.ceiling || floor.from <= after)
        return true;
    // Between the event and the noise, the tail of the event itself, not fibre:
    // the trace falls there much faster than the fibre before it. Judged on a
    // stretch that stays clear of the final fall into the noise.
    const std::size_t span = floor.from - after;
    const std::size_t clear = std::max(kTuning.endClearPulses * t.pulse, q / 2);
    const std::size_t reach =
        std::min(std::max(kTuning.endTailPieces * q, span / kTuning.endTailFraction), span > clear ? span - clear : 0);
    // Too short a stretch for slopes: the level after the event tells. So it does where
    // the trace lies next to the noise already (the ceiling is drawn from few stretches,
    // noise passes it now and then), or reaches it within a few pulses (a receiver's
    // recovery, spiky noise): no fibre lies between.
    const bool nearFloor = next <= floor.level + kTuning.endNearFloor * (floor.ceiling - floor.level);
    if (reach < kTuning.endShortestTail || (reach < q && nearFloor) || span <= kTuning.endShortSpanPulses * t.pulse)
        return fallen;
    if (fallen && nearFloor)
        return true;
    const double gentlest = gentlestFall(sums, after, reach);
    const double fibre = std::max(-fibreSlope, 0.0);
    if (t.spacing <= 0)
        return gentlest > kTuning.endTailSteepnessUnscaled * fibre;
    return gentlest > std::max(kTuning.fastestFibre * t.spacing / 1000, kTuning.endTailSteepness * fibre);
}

} // namespace analysis::stages
