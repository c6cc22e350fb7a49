// The launch: the front-end reflection at the start of the trace (past a blank
// lead-in, or at the instrument's zero when the trace begins before it), up to
// where the trace settles onto the fibre. Internal to the analysis.
#pragma once

#include "analysis/stages/detect.h"
#include "analysis/stages/fit.h"
#include "analysis/stages/floor.h"
#include "analysis/stages/noise.h"
#include "analysis/stages/trace.h"

#include <cstddef>

namespace analysis::stages {

// Some instruments fill the samples before the launch with one constant level (a
// blank lead-in of a kilometre, in one real trace): the fibre begins where the trace
// rises off it. The first sample when there is no such run.
std::size_t leadIn(const Trace& t);

struct Launch {
    std::size_t start = 0; // where the fibre begins
    std::size_t end = 0;   // first sample past its dead zone
};

Launch findLaunch(const Trace& t, const Sums& sums, const Noise& noise, const Floor& floor);

// A trace that begins before the instrument's zero (the front panel inside it, or a
// launch cable the user set off) holds a fibre that starts at the zero: the launch
// is there, and what the trace shows before it (the instrument's own connector, the
// launch cable) is no event of the fibre.
void startAtZero(const Trace& t, Detection& d);

} // namespace analysis::stages
