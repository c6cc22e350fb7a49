// The floor and the end: where the trace sinks into the noise for good, and whether
// the fibre ends at an event. Internal to the analysis.
#pragma once

#include "analysis/stages/fit.h"
#include "analysis/stages/trace.h"

#include <cstddef>

namespace analysis::stages {

// Where the trace has sunk into the noise for good, and the level of that noise.
struct Floor {
    double level = 0;     // the noise's typical level
    double ceiling = 0;   // mean levels over a stretch at or below this are noise
    std::size_t from = 0; // first sample of the stretch from which the trace stays there (n: nowhere)
};

// Measured on the last stretch of the trace, where an instrument's range reaches past
// the fibre.
Floor findFloor(const Trace& t, const Sums& sums);

// The fibre ends at an event when the level before it (`levelBefore`) lies more than
// the end threshold above the noise, and the trace from `after` (past its dead zone)
// is in the noise already or reaches it faster than any fibre attenuates (through
// the tail of a strong reflection), and stays there. `fibreSlope`: the fibre's before
// it, per sample.
bool endsFiber(const Trace& t, const Sums& sums, const Floor& floor, double levelBefore, double fibreSlope,
               std::size_t after);

} // namespace analysis::stages
