// The noise: the detectors' spread where nothing happens, per block of samples, in
// units of one sample's standard deviation.
#include "analysis/stages/noise.h"

#include "stageInput.h"
#include "traceModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace analysis::stages;

namespace {

// The middle of the figures, and how far the worst one lies from `sigma`, as a ratio.
struct Spread {
    double median = 0;
    double worst = 1;
};
Spread spreadOf(std::vector<double> v, double sigma)
{
    Spread s;
    for (double x : v)
        s.worst = std::max(s.worst, std::max(x / sigma, sigma / x));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    s.median = v[v.size() / 2];
    return s;
}

} // namespace

// White Gaussian noise of a known deviation on a falling fibre: both detectors
// measure it block by block. Each block's figure comes from a few dozen values and
// takes the larger of its neighbours', so it scatters and errs high: the middle of
// the figures lies a little over the deviation, none far from it.
TEST(NoiseStage, MeasuresGaussianNoise)
{
    const struct {
        const char* name;
        double sigma;      // dB
        double pulseWidth; // ns; 1 m samples
    } cases[] = {
        {"0.01 dB, 100 ns", 0.01, 100},
        {"0.2 dB, 1 us", 0.2, 1000},
        {"0.05 dB, 10 ns", 0.05, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> y = stagetest::line(40000, -10, 0.00035);
        stagetest::addNoise(y, c.sigma);
        const Trace t = stagetest::traceOf(y, c.pulseWidth);
        const Sums sums(t.y);
        const Noise noise = measureNoise(t, sums, t.n);
        for (const std::vector<double>* figures : {&noise.step, &noise.bump, &noise.longStep}) {
            ASSERT_FALSE(figures->empty());
            const Spread s = spreadOf(*figures, c.sigma);
            EXPECT_GE(s.median, 0.95 * c.sigma);
            EXPECT_LE(s.median, 1.35 * c.sigma);
            EXPECT_LT(s.worst, 2.5);
        }
    }
}

// Noise that grows along the fibre (the signal falls towards the noise floor), from
// 0.01 to 0.1 dB: each block tells its own, so the far end's figure is several times
// the near end's, each of its own size.
TEST(NoiseStage, FollowsGrowingNoise)
{
    std::vector<double> y = stagetest::line(40000, -10, 0.00035);
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const auto sigmaAt = [&](std::size_t i) {
        return 0.01 + 0.09 * static_cast<double>(i) / static_cast<double>(y.size());
    };
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] += gauss(random) * sigmaAt(i);
    const Trace t = stagetest::traceOf(y);
    const Sums sums(t.y);
    const Noise noise = measureNoise(t, sums, t.n);
    for (const std::size_t i : {1000, 20000, 39000}) {
        SCOPED_TRACE(i);
        EXPECT_GE(noise.sigma(noise.step, i), 0.8 * sigmaAt(i));
        EXPECT_LE(noise.sigma(noise.step, i), 1.6 * sigmaAt(i));
        EXPECT_GE(noise.longSigma(i), noise.sigma(noise.step, i));
    }
    EXPECT_GT(noise.sigma(noise.step, 39000), 4 * noise.sigma(noise.step, 1000));
}

// A trace without noise (quantised, stored samples): no figure goes under the
// quantisation's floor, or a detector's limit would be nothing.
TEST(NoiseStage, NoFigureUnderTheQuantisation)
{
    const Trace t = stagetest::traceOf(stagetest::line(5000, -10, 0.00035));
    const Sums sums(t.y);
    const Noise noise = measureNoise(t, sums, t.n);
    for (std::size_t i : {0, 2500, 4999}) {
        EXPECT_GE(noise.sigma(noise.step, i), kTuning.minSigma);
        EXPECT_GE(noise.sigma(noise.bump, i), kTuning.minSigma);
        EXPECT_GE(noise.longSigma(i), kTuning.minSigma);
    }
}

// The deviation from the fifth of the values closest to their median. Where events
// crowd a block, many values are off (either way): the figure then errs high, never
// low (a low one would let noise pass for events), and stays of the noise's size,
// not the events'.
TEST(NoiseStage, LowSpreadOfCrowdedValues)
{
    const struct {
        const char* name;
        double outliers; // the share of values far off, half of them each way
        double low;      // the figure's range, for a deviation of 2
        double high;
    } cases[] = {{"none", 0, 1.75, 2.25}, {"a third", 0.33, 2, 4}, {"three fifths", 0.6, 2, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(5);
        std::normal_distribution<double> gauss(0.0, 2.0);
        std::vector<double> v(4000);
        const auto off = static_cast<std::size_t>(c.outliers * static_cast<double>(v.size()));
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = i < off ? (i % 2 == 0 ? 1 : -1) * (50 + static_cast<double>(i)) : gauss(random);
        std::sort(v.begin(), v.end());
        const double figure = lowSpread(v);
        EXPECT_GE(figure, c.low);
        EXPECT_LE(figure, c.high);
    }
}

// A coarse trace (1,000 samples, 30 m each, 1 us) whose fibre falls 12 dB towards the
// noise: a block spans a quarter of it, and the noise at a block's far end, where the
// fibre lies a few dB under the block's level, is several times the figure drawn over
// the whole block. The figure follows it within the block, as the receiver's noise
// over a level grows: 10^(fall/5).
TEST(NoiseStage, GrowsWithinABlockAsTheFibreFalls)
{
    model::Fibre f;
    f.spacing = 30;
    f.range = 30000;
    f.end = 29000;
    f.pulseWidth = 1000;
    f.attenuation = 0.4;
    f.noiseLevel = f.startLevel - 12 - 8;
    const Trace t = prepare(model::inputFor(f));
    const Sums sums(t.y);
    const Noise noise = measureNoise(t, sums, 900);
    ASSERT_GE(noise.block, 200u);
    // Within one block: its first samples and its last, 2 to 3 dB further down.
    const std::size_t first = noise.block * 2 + t.window;
    const std::size_t last = noise.block * 3 - 1;
    const double fall = sums.mean(first - t.window, first) - sums.mean(last - t.window, last);
    ASSERT_GT(fall, 1.5);
    // From the block's median level (half way down, about) to its end.
    const double ratio = noise.sigma(noise.bump, last) / noise.sigma(noise.bump, first);
    EXPECT_GT(ratio, std::pow(10.0, fall / 10) * 0.9);
    EXPECT_LE(ratio, std::pow(10.0, fall / 5) * 1.05);
    // Never under the block's own figure.
    EXPECT_GE(noise.sigma(noise.bump, first), noise.blockSigma(noise.bump, first));
}
