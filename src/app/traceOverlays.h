// "Add trace…" and "Open other end…": further traces read from files and laid over the
// open one on the Plot tab. Plain functions over the window's parts, like the workflows,
// so that tests run them with scripted dialogs.
#pragma once

#include "app/dialogs.h"
#include "app/workflows.h"

#include <QString>

namespace app {

inline constexpr char kAddTraceTitle[] = "Add trace";
inline constexpr char kOtherEndTitle[] = "Open other end";

// A trace's name in the legend: its file name and, when it stores one, its wavelength
// ("fibre 12.sor, 1550 nm").
QString legendName(const QString& path, const sor::OtdrRawData& record);

// Reads the trace at `path` and lays it over the open one. Tells the user why when it
// cannot be read, no trace is open, or ten are there already. Returns whether it was added.
bool addTraceFile(const WindowParts& parts, const Dialogs& dialogs, const QString& path);

// Reads the trace at `path` as the open fibre measured from its other end, pairs the two
// with the events each would show (the table's choice for the open one), turns it around
// onto the open trace's axis and shows the pair's events with both losses and their mean.
// A pair the traces cannot make (other wavelengths, no end of fibre) is refused with the
// reason. Returns whether the other end is shown.
bool openOtherEndFile(const WindowParts& parts, const Dialogs& dialogs, const QString& path);

} // namespace app
