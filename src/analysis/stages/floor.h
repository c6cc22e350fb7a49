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

// How deep a fall onto the noise must be to end the fibre: the end threshold, or the
// default one where the trace's own asks for more (it may ask for more than the fibre
// stands over its noise).
double ontoNoiseDepth(const Trace& t);

// Whether an event that begins at sample `from`, where the fibre's level is
// `levelBefore` (`fibreSlope`: the fibre's before it, per sample), ends the fibre, judged
// from `after` (past its dead zone) on. It does when the trace there lies the end
// threshold under the fibre's line (no event loses that much and leaves fibre behind
// it), or when it has fallen onto the noise, directly or through the tail of a strong
// reflection (faster than any fibre attenuates), by the threshold or at least by the
// default one, and stays there. After a peak cut at the top (`overloaded`), it ends
// too where the receiver's recovery leaves no stretch at a fibre's slope up to the
// noise or the trace's end.
bool endsFiber(const Trace& t, const Sums& sums, const Floor& floor, std::size_t from, double levelBefore,
               double fibreSlope, std::size_t after, bool overloaded = false);

} // namespace analysis::stages
