// Ghosts: light that a strong reflection sent back to the instrument's front
// connector and out once more, seen as a peak at a multiple of that reflection's
// distance where the fibre has nothing. Internal to the analysis.
#pragma once

#include "analysis/analysis.h"
#include "analysis/stages/trace.h"

#include <vector>

namespace analysis::stages {

// Marks as ghosts the reflective events (measured, the launch first, by position)
// that lose nothing (under the splice threshold) and lie, within a pulse, at two or
// three times the distance from the launch of a stronger reflection before them.
void markGhosts(const Trace& t, std::vector<Event>& events);

} // namespace analysis::stages
