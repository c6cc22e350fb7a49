#pragma once

class QApplication;
class QWidget;

namespace update {

// The build setting UpdaterEnabled is exactly "true".
bool updaterEnabled();

// Starts the one update check of this run on a background thread and
// returns at once. Does nothing unless updaterEnabled(). A set-up failure
// is written to the log and the program goes on without update checks.
void CheckForUpdate(QApplication* app, QWidget* window);

} // namespace update
