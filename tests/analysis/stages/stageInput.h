// Small inputs for the analysis' stages: straight fibre with steps and peaks drawn
// sample by sample, and Gaussian noise on it.
#pragma once

#include "analysis/analysis.h"
#include "analysis/stages/trace.h"

#include <cstdint>
#include <random>
#include <vector>

namespace stagetest {

// A fibre falling `perSample` dB per sample from `start`, with a step down of `loss`
// dB at each of `steps` (sample, loss): exact levels, no noise.
struct Step {
    std::size_t at = 0;
    double loss = 0; // dB, negative for a gain
};
inline std::vector<double> line(std::size_t n, double start, double perSample, const std::vector<Step>& steps = {})
{
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        double level = start - perSample * static_cast<double>(i);
        for (const Step& s : steps)
            if (i >= s.at)
                level -= s.loss;
        y[i] = level;
    }
    return y;
}

// Gaussian noise of standard deviation `sigma` added to every sample.
inline void addNoise(std::vector<double>& y, double sigma, std::uint32_t seed = 1)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, sigma);
    for (double& v : y)
        v += gauss(random);
}

// The trace a stage reads, for samples 1 m apart and a pulse of `pulseWidth` ns
// (100 ns: 10 samples).
inline analysis::stages::Trace traceOf(std::vector<double> y, double pulseWidth = 100,
                                       analysis::Thresholds thresholds = {})
{
    analysis::TraceInput in;
    in.samples = std::move(y);
    in.spacing = 1;
    in.pulseWidth = pulseWidth;
    in.groupIndex = 1.468;
    in.backscatter = -80;
    in.thresholds = thresholds;
    return analysis::stages::prepare(in);
}

} // namespace stagetest
