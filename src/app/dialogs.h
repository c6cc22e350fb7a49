// Everything the workflows ask the user goes through Dialogs, so that the workflows
// run in tests with scripted answers. qtDialogs() answers with Qt's own dialogs.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace app {

struct Dialogs {
    // The trace file to open; nullopt when the user cancels.
    std::function<std::optional<QString>(QWidget* parent)> openTraceFile;
    // Where to save the report; nullopt when the user cancels.
    std::function<std::optional<QString>(QWidget* parent)> saveReportFile;
    // The record-time picker, opened at `start`; the chosen wall-clock digits, nullopt on "Cancel".
    std::function<std::optional<QDateTime>(QWidget* parent, const QDateTime& start)> chooseRecordTime;
    // An information message over the window, shown as plain text.
    std::function<void(QWidget* parent, const QString& title, const QString& message)> inform;
};

Dialogs qtDialogs();

// File-dialog filters. Trace files come from instruments that write the extension in
// any letter case, so the pattern lists ".sor", ".SOR", ".Sor" ... alike.
inline constexpr char kTraceFilePattern[] = "*.[sS][oO][rR]";
inline constexpr char kReportFilePattern[] = "*.pdf";
inline constexpr char kDefaultReportName[] = "report.pdf";

} // namespace app
