#include "analysis/stages/noise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace analysis::stages {

// Where events crowd a stretch of fibre, most of the detector's values there may be
// off, the closest fifth still is noise. The values come sorted: the distances from
// the median grow outwards from it on both sides, so the fifth closest is a short
// walk.
double lowSpread(const std::vector<double>& v)
{
    const std::size_t mid = v.size() / 2;
    const double m = v[mid];
    std::size_t below = mid; // v[below - 1] is the next one under the median
    std::size_t above = mid + 1;
    double d = 0;
    for (std::size_t taken = 1; taken <= v.size() / 5; ++taken) {
        const double down = below > 0 ? m - v[below - 1] : std::numeric_limits<double>::infinity();
        const double up = above < v.size() ? v[above] - m : std::numeric_limits<double>::infinity();
        if (down <= up) {
            d = down;
            --below;
        } else {
            d = up;
            ++above;
        }
    }
    constexpr double kFifth = 0.2533; // P(|Z| < 0.2533) = 0.2 for a standard normal Z
    return d / kFifth;
}

namespace {

// Each block's noise from its own detector values and, `pooled`, those of the blocks
// on either side: the noise grows slowly enough along the fibre for three
// short blocks to share a figure, and one short block's few values leave it to chance
// (from its own values alone, a block's figure scattered by half itself, and one that
// came out low made the noise just before the end pass for a peak). Each block is
// sorted once and merged with its neighbours, a fraction of the cost of selecting
// from every block's three anew.
std::vector<double> blockSpread(std::vector<std::vector<double>> blocks, bool pooled)
{
    for (std::vector<double>& b : blocks)
        std::sort(b.begin(), b.end());
    const std::vector<double> none;
    std::vector<double> out(blocks.size());
    std::vector<double> two;
    std::vector<double> all;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const std::vector<double>& before = pooled && b > 0 ? blocks[b - 1] : none;
        const std::vector<double>& after = pooled && b + 1 < blocks.size() ? blocks[b + 1] : none;
        two.resize(before.size() + blocks[b].size());
        std::merge(before.begin(), before.end(), blocks[b].begin(), blocks[b].end(), two.begin());
        all.resize(two.size() + after.size());
        std::merge(two.begin(), two.end(), after.begin(), after.end(), all.begin());
        out[b] = all.size() >= kTuning.fewestNoiseValues ? lowSpread(all) : 0;
    }
    return out;
}

// The noise grows along the fibre. A block whose figure stands far over the next
// one's is full of events, not of noise (a clean trace, a long pulse, events a few
// pulses apart leave no quiet stretch in it): it takes a few times the next one's.
// Each block's figure still scatters, so the larger of the next two tells, and a
// short last block (under half a block before `limit`) tells nothing.
std::vector<double> capped(std::vector<double> raw, std::size_t block, std::size_t limit)
{
    std::size_t whole = raw.size();
    if (whole > 0 && limit % block != 0 && limit % block < block / 2)
        --whole;
    for (std::size_t b = whole; b-- > 1;) {
        const double next = std::max(raw[b], b + 1 < whole ? raw[b + 1] : 0.0);
        if (next > 0)
            raw[b - 1] = std::min(raw[b - 1], kTuning.noiseGrowth * std::max(next, kTuning.minSigma));
    }
    return raw;
}

// Each block takes the larger of its neighbours': the noise grows along the fibre,
// and an event at a block's edge must not meet an estimate too low.
std::vector<double> widened(const std::vector<double>& raw)
{
    std::vector<double> out(raw.size());
    for (std::size_t b = 0; b < raw.size(); ++b) {
        double s = raw[b];
        if (b > 0)
            s = std::max(s, raw[b - 1]);
        if (b + 1 < raw.size())
            s = std::max(s, raw[b + 1]);
        out[b] = std::max(s, kTuning.minSigma);
    }
    return out;
}

// The growth of the noise figure every Noise::kGrowthStep samples: 10^(fall/5) where
// the fibre before a sample lies under its block's median level (of every few samples:
// the level changes slowly; its events and the launch are few of its samples).
std::vector<double> growthTable(const Trace& t, const Sums& sums, std::size_t limit, std::size_t block)
{
    std::vector<double> level;
    std::vector<double> part;
    for (std::size_t a = 0; a < limit; a += block) {
        part.clear();
        for (std::size_t i = a; i < std::min(limit, a + block); i += kTuning.levelStride)
            part.push_back(t.y[i]);
        std::nth_element(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(part.size() / 2), part.end());
        level.push_back(part[part.size() / 2]);
    }
    if (level.empty())
        return {};
    constexpr double kFallToGrowth = 0.46051701859880914; // ln(10) / 5
    std::vector<double> growth(t.n / Noise::kGrowthStep + 1, 1.0);
    for (std::size_t k = 0; k < growth.size(); ++k) {
        const std::size_t i = k * Noise::kGrowthStep;
        if (i < t.window || i > t.n)
            continue;
        const double fall = level[std::min(i / block, level.size() - 1)] - sums.mean(i - t.window, i);
        if (fall > 0)
            growth[k] = std::min(std::exp(fall * kFallToGrowth), kTuning.noiseGrowthMost);
    }
    return growth;
}

} // namespace

Noise measureNoise(const Trace& t, const Sums& sums, std::size_t limit)
{
    Noise noise;
    noise.block = std::max<std::size_t>(kTuning.noiseBlock, kTuning.noiseBlockWindows * t.window);
    // Values closer than a good part of the detector's window say little more than one
    // of them: every few samples tell the spread as well as all of them.
    const std::size_t stride = std::max<std::size_t>(kTuning.noiseStride, kTuning.noiseStrideEighths * t.window / 8);
    std::vector<std::vector<double>> steps;
    std::vector<std::vector<double>> bumps;
    for (std::size_t a = 0; a < limit; a += noise.block) {
        const std::size_t b = std::min(limit, a + noise.block);
        steps.emplace_back();
        bumps.emplace_back();
        for (std::size_t i = a; i < b; i += stride) {
            const Probe p = probe(t, sums, 0, i, t.window);
            if (p.bumpVariance > 0)
                bumps.back().push_back(p.bump / std::sqrt(p.bumpVariance));
            if (p.step)
                steps.back().push_back(*p.step / std::sqrt(p.stepVariance));
        }
    }
    std::vector<double> rawStep = blockSpread(std::move(steps), true);
    std::vector<double> rawBump = blockSpread(std::move(bumps), true);
    // The long fits' noise over blocks that hold several of their windows (enough values
    // on their own): instruments' smoothing and the fibre's own ripple make it more
    // than white noise would.
    noise.longBlock = std::max<std::size_t>(kTuning.longNoiseBlock, kTuning.noiseBlockWindows * t.longWindow);
    const std::size_t longStride =
        std::max<std::size_t>(kTuning.longNoiseStride, t.longWindow / kTuning.longNoiseStridesPerWindow);
    std::vector<std::vector<double>> longSteps;
    for (std::size_t a = 0; a < limit; a += noise.longBlock) {
        const std::size_t b = std::min(limit, a + noise.longBlock);
        longSteps.emplace_back();
        for (std::size_t i = a; i < b; i += longStride)
            if (const Probe p = probe(t, sums, 0, i, t.longWindow); p.step)
                longSteps.back().push_back(*p.step / std::sqrt(p.stepVariance));
    }
    std::vector<double> rawLong = blockSpread(std::move(longSteps), false);
    rawStep = capped(std::move(rawStep), noise.block, limit);
    rawBump = capped(std::move(rawBump), noise.block, limit);
    rawLong = capped(std::move(rawLong), noise.longBlock, limit);
    noise.growthAt = growthTable(t, sums, limit, noise.block);
    noise.step = widened(rawStep);
    noise.bump = widened(rawBump);
    noise.longStep = widened(rawLong);
    return noise;
}

} // namespace analysis::stages
