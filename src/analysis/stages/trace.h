// Preparing the samples: the trace as every stage reads it, with the parameters a
// trace leaves out or stores as nonsense replaced and the pulse and the detectors'
// windows counted in samples. Internal to the analysis.
#pragma once

#include "analysis/analysis.h"
#include "analysis/stages/tuning.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace analysis::stages {

inline bool plausible(double v, double lo, double hi)
{
    return std::isfinite(v) && v >= lo && v <= hi;
}

// Everything the stages derive from the input once.
struct Trace {
    std::vector<double> y;
    std::size_t n = 0;
    double spacing = 0;          // metres per sample (0 when unknown)
    double origin = 0;           // metres of the first sample
    std::size_t zero = 0;        // the sample at the instrument's zero, when the trace begins before it
    std::size_t pulse = 1;       // samples one pulse spans
    std::size_t window = 8;      // samples of each detection fit
    std::size_t longWindow = 32; // samples of the step detector's long fits, for small steps
    double pulseWidth = 0;       // ns
    double backscatter = kTuning.defaultBackscatter;
    double top = 0; // the highest sample: the top of the scale
    Thresholds thresholds;

    double metres(std::size_t i) const { return origin + static_cast<double>(i) * spacing; }
};

// Samples that are not numbers count as the lowest finite one; parameters out of
// any instrument's range take the defaults (spacing and pulse width: unknown, 0).
Trace prepare(const TraceInput& in);

} // namespace analysis::stages
