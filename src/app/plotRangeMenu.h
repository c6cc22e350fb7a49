// The window's choice of how far a report's plot runs, the same as the command line's
// --plot-range: to the fibre's end plus 10 % (the default) or over the whole scan.
#pragma once

#include "plot/plotAxes.h"

class QActionGroup;
class QMenu;

namespace app {

// Adds "Report Plot Range" with its two choices to `parent`, checked as last stored;
// a choice is stored when made. Returns the choices (data: the range's name).
QActionGroup* addPlotRangeMenu(QMenu* parent);

// The range checked in `choices`; Fibre when there are none.
plot::PlotRange chosenPlotRange(const QActionGroup* choices);

} // namespace app
