#pragma once

#include "update/updater.h"

class QApplication;
class QWidget;

namespace update {

// The check's dialogs as Qt widgets over the main window. Every function posts
// its work to the user-interface thread (queued invocation on `app`) and
// returns at once; a question's answer comes back through its AnswerHandoff.
// Call it on the user-interface thread.
UpdateUi qtUpdateUi(QApplication* app, QWidget* window);

} // namespace update
