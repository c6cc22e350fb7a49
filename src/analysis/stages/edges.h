// Where an event begins (its leading edge, which a receiver rounds off) and where its
// dead zone ends (the trace runs straight again). Internal to the analysis.
#pragma once

#include "analysis/stages/fit.h"
#include "analysis/stages/noise.h"
#include "analysis/stages/trace.h"
#include "analysis/stages/tuning.h"

#include <algorithm>
#include <cstddef>

namespace analysis::stages {

// The first sample from `from` on where the trace runs straight again at the
// fibre's slope (per sample; NaN for any slope a fibre may have): the end of an
// event's dead zone. Gives up at `limit`.
std::size_t settle(const Trace& t, const Sums& sums, const Noise& noise, std::size_t from, double slope,
                   std::size_t limit);

// The last sample of the flat top that starts at `peak` (a saturated peak is cut
// flat): the fall behind a peak begins there.
std::size_t plateauEnd(const Trace& t, std::size_t peak);

// How fast a step of `loss` dB (display, negative for a gain) leaves the line where
// it begins, in dB per pulse: the pulse smears it linearly in power, so a fall into
// the noise starts no faster than a fall of about 2 dB.
double startPace(double loss);

// Where an event begins: back from `from` (a sample well inside its step, or its
// peak) along the run of samples off the fibre's `line` in the event's direction
// (`sign` +1 for a rise, -1 for a fall) by more than the samples scatter about the
// line. So the marker sits on the leading edge that a receiver rounds off. Goes back
// no further than `reach` samples before `anchor`, nor before `first`.
//  - A step's samples must also still move away from the line over half a pulse, at
//    an eighth of the step's own pace at least (`size` dB over a pulse, see
//    startPace): where the fibre before bends a little, the trace is off the line but
//    no longer moving away from it so fast.
//  - A peak (`size` 0) is walked back over its top (above half its height `top`, flat
//    and noisy), then along its rise while each sample stands clearly under the next:
//    a wiggle of the backscatter just before the rise is no part of it.
std::size_t leadingEdge(const Trace& t, const Sums::Fit& line, std::size_t first, std::size_t from, std::size_t anchor,
                        double sign, std::size_t pulse, std::size_t reach, double size, double top = 0);

} // namespace analysis::stages

namespace analysis::stages {

// Samples an event's dead zone reaches past where the trace settles.
inline std::size_t deadZoneMargin(const Trace& t)
{
    return std::max<std::size_t>(1, t.pulse / kTuning.deadZoneMarginFraction);
}

// Samples past an event's peak (or start) within which the trace must settle.
inline std::size_t settleReach(const Trace& t)
{
    return kTuning.settleReachPulses * t.pulse + t.window;
}

} // namespace analysis::stages
