// The noise: how far the two detectors (a step, a bump) scatter on the trace where
// nothing happens, per block of samples, so that detection can ask for a margin
// over it. Internal to the analysis.
#pragma once

#include "analysis/stages/fit.h"
#include "analysis/stages/trace.h"
#include "analysis/stages/tuning.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace analysis::stages {

// The two detectors at sample i, each with its variance for independent samples of
// unit variance (the variance of the noise is measured on the trace itself).
//  - step: the fit before i minus the fit after the pulse that follows i, both at i;
//    a fall smeared over the pulse from i on gives its whole loss.
//  - bump: the mean over the pulse from i minus the fit before; a peak one pulse
//    long from i on gives its height.
struct Probe {
    std::optional<double> step;
    double stepVariance = 0;
    double bump = 0;
    double bumpVariance = 0;
};

// The fit before i reaches back `window` samples, not before `from`; the fit after,
// `window` samples from one pulse past i. Read for every sample: defined here so
// that detection inlines it.
inline Probe probe(const Trace& t, const Sums& sums, std::size_t from, std::size_t i, std::size_t window)
{
    Probe p;
    const std::size_t a = i > from + window ? i - window : from;
    if (i < a + 2)
        return p;
    const Sums::Fit left = sums.fit(a, i);
    const double x = static_cast<double>(i);
    const std::size_t pb = std::min(t.pulse, t.n - i);
    const double centre = x + static_cast<double>(pb - 1) / 2;
    p.bump = sums.mean(i, i + pb) - left.at(centre);
    p.bumpVariance = 1 / static_cast<double>(pb) + left.variance(centre);
    const std::size_t ra = i + t.pulse + 1;
    if (ra + 2 <= t.n) {
        const Sums::Fit right = sums.fit(ra, std::min(t.n, ra + window));
        p.step = left.at(x) - right.at(x);
        p.stepVariance = left.variance(x) + right.variance(x);
    }
    return p;
}

// The noise of both detectors, measured on the trace: their robust spread per block
// of samples, scaled to unit variance. Instruments smooth their traces, so the spread
// of the detectors says more than the spread of the samples. Events are rare
// outliers the robust spread ignores.
struct Noise {
    std::size_t block = 128;
    std::vector<double> step; // per unit of the detector's variance
    std::vector<double> bump;
    std::size_t longBlock = 512;
    std::vector<double> longStep; // the step detector with long fits
    // The receiver's noise over a level in dB grows as the level falls: each block's
    // figure holds for its mean level, and grows by 10^(fall/5) where the fibre
    // before a sample lies under it (a block of a coarse trace spans kilometres).
    // Taken every `kGrowthStep` samples: the level changes slowly.
    std::vector<double> growthAt;
    static constexpr std::size_t kGrowthStep = 16;
    double growth(std::size_t i) const
    {
        return growthAt.empty() ? 1 : growthAt[std::min(i / kGrowthStep, growthAt.size() - 1)];
    }
    // The block's own figure, without the growth.
    double blockSigma(const std::vector<double>& v, std::size_t i) const
    {
        return v.empty() ? kTuning.minSigma : v[std::min(i / block, v.size() - 1)];
    }
    double sigma(const std::vector<double>& v, std::size_t i) const
    {
        return v.empty() ? kTuning.minSigma : blockSigma(v, i) * growth(i);
    }
    // Both are the noise of one sample, which grows along the fibre: the long fits'
    // wider blocks must not hide that, so the short fits' local figure is the least.
    double longSigma(std::size_t i) const
    {
        const double local = sigma(step, i);
        return longStep.empty() ? local
                                : std::max(local, longStep[std::min(i / longBlock, longStep.size() - 1)] * growth(i));
    }
};

// The detectors' noise over the samples before `limit` (the fibre, without its
// fall into the noise floor).
Noise measureNoise(const Trace& t, const Sums& sums, std::size_t limit);

// The standard deviation of Gaussian values from the fifth of them closest to the
// median; `v` sorted, at least one value.
double lowSpread(const std::vector<double>& v);

} // namespace analysis::stages
