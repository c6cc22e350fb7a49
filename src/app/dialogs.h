// Everything the workflows ask the user goes through Dialogs, so that the workflows
// run in tests with scripted answers. qtDialogs() answers with Qt's own dialogs.
#pragma once

#include "app/settings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace app {

// What "Batch report…" asks: the traces (files and folders), where the reports go,
// and the optional pass/fail limits in dB.
struct BatchRequest {
    QStringList traces;     // files, and folders whose *.sor files are all taken
    bool recursive = false; // folders' sub-folders too
    QString outputFolder;   // one report per trace ...
    QString combinedFile;   // ... or one document, when set
    std::optional<double> maxSpliceLoss;
    std::optional<double> maxReflectance;
    std::optional<double> maxTotalLoss;
    std::optional<double> maxEndReflectance; // the end of the fibre's reflectance
};

struct Dialogs {
    // The trace file to open; nullopt when the user cancels.
    std::function<std::optional<QString>(QWidget* parent)> openTraceFile;
    // Where to save the report, proposing `proposedName` (a file name) in the folder
    // of the last report; nullopt when the user cancels.
    std::function<std::optional<QString>(QWidget* parent, const QString& proposedName)> saveReportFile;
    // Where to save the edited trace, proposing `suggested`; nullopt when the user cancels.
    std::function<std::optional<QString>(QWidget* parent, const QString& suggested)> saveTraceFile;
    // The record-time picker, opened at `start`; the chosen wall-clock digits, nullopt on "Cancel".
    std::function<std::optional<QDateTime>(QWidget* parent, const QDateTime& start)> chooseRecordTime;
    // The batch to run; nullopt when the user cancels.
    std::function<std::optional<BatchRequest>(QWidget* parent)> chooseBatch;
    // The folder of a cable's traces ("Cable…"); nullopt when the user cancels.
    std::function<std::optional<QString>(QWidget* parent)> chooseCableFolder;
    // Where to export the cable's joints: a workbook (.xlsx) or CSV (.csv), by the
    // name's ending; nullopt when the user cancels.
    std::function<std::optional<QString>(QWidget* parent, const QString& proposedName)> saveCableFile;
    // An information message over the window, shown as plain text.
    std::function<void(QWidget* parent, const QString& title, const QString& message)> inform;
    // The same for something that went wrong, with the warning icon.
    std::function<void(QWidget* parent, const QString& title, const QString& message)> warn;
    // A report was written to `path`: says where, and offers to open it or its folder.
    std::function<void(QWidget* parent, const QString& path)> reportWritten;
    // A question with a button that goes ahead (`acceptText`) and "Cancel"; whether the user went ahead.
    std::function<bool(QWidget* parent, const QString& title, const QString& message, const QString& acceptText)>
        confirm;
    // The report settings, starting from `current`; nullopt when the user cancels.
    std::function<std::optional<ReportSettings>(QWidget* parent, const ReportSettings& current)> editReportSettings;
};

Dialogs qtDialogs();

// File-dialog filters. Trace files come from instruments that write the extension in
// any letter case, so the pattern lists ".sor", ".SOR", ".Sor" ... alike.
inline constexpr char kTraceFilePattern[] = "*.[sS][oO][rR]";
inline constexpr char kReportFilePattern[] = "*.pdf";
inline constexpr char kDefaultReportName[] = "report.pdf"; // before any trace is open

// What the report's confirmation says.
inline constexpr char kReportWrittenTitle[] = "OTDR Report";
QString reportWrittenMessage(const QString& path);

// Opens a file or folder with the desktop's own program for it.
void openWithDesktop(const QString& path);

} // namespace app
