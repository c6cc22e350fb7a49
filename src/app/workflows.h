// The window's workflows: opening a trace, writing the report, the record-time picker
// and the stored preferences. Plain functions over the window's widgets, so that tests
// run them with scripted dialogs.
#pragma once

#include "analysis/eventChoice.h"
#include "app/dialogs.h"
#include "form/traceForm.h"
#include "report/report.h"
#include "sor/linkEvents.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QActionGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace app {

class CordsRow;
class FormMarks;
class TraceSession;
class TraceView;

// The entries that opening a trace fills from the file: the measurement, the
// locations, and the fibre id and comment as "Fiber No." and "Remarks". The others
// (title, project, customer, tester, contact) describe the job and carry over.
#define TRACELUME_WINDOW_TRACE_ENTRIES(X)                                                                              \
    TRACELUME_TRACE_ENTRY_TEXTS(X)                                                                                     \
    X(fiberNo)                                                                                                         \
    X(remarks)

// The widgets and state the workflows read and write; all owned by the main window.
struct WindowParts {
    QWidget* window = nullptr;
#define TRACELUME_DECLARE(name) QLineEdit* name##Entry = nullptr;
    TRACELUME_FORM_ENTRY_TEXTS(TRACELUME_DECLARE)
#undef TRACELUME_DECLARE
    QLineEdit* recordTimeEntry = nullptr;
    TraceView* plotImage = nullptr; // the Plot tab; keeps the report's image of the trace shown
    QTabWidget* mainTabs = nullptr;
    QPushButton* generateButton = nullptr;
    QLabel* warningsLabel = nullptr;            // "N warnings" of the last opened trace, under the form
    QLabel* traceInfoLabel = nullptr;           // the trace's operator and instrument, under the form
    TraceSession* session = nullptr;            // the open trace
    QActionGroup* textEncodingChoice = nullptr; // the code page of trace texts that are not UTF-8; data: its name
    FormMarks* marks = nullptr;                 // which entries the user changed
    QActionGroup* plotRangeChoice = nullptr;    // how far the report's plot runs (plotRangeMenu.h)
    QActionGroup* profileChoice = nullptr;      // the acceptance profile, none by default (profileMenu.h)
    CordsRow* cords = nullptr;                  // the link's launch and receive cords (cordsRow.h)
};

// The cords the form's "Link" group uses; none without it or while unchecked.
sor::Cords chosenCords(const WindowParts& parts);
// The events each end of a pair is shown with: Tracelume's for both while the table
// shows Tracelume's, else each trace's own (the analysis for one that stores none).
analysis::EventChoice pairChoice(const WindowParts& parts);

inline constexpr char kReadErrorTitle[] = "Failed reading files";
inline constexpr char kReportTitle[] = "OTDR Report";
inline constexpr char kReportErrorTitle[] = "Failed generating report";
inline constexpr char kRecordTimeErrorTitle[] = "Invalid record time";
inline constexpr char kPlotErrorTitle[] = "Failed rendering graph";
inline constexpr char kInvalidValueTitle[] = "Invalid value";
inline constexpr int kFileTab = 0;
inline constexpr int kParametersTab = 1;

// Reads the trace at `path` into the form, the plot and the event rows and enables
// the report; the "File" tab gives way to "Parameters", another tab stays. Every
// entry the trace describes takes the file's value and no entry is marked as
// changed. On a read error tells the user and changes nothing. Returns whether the
// trace was opened.
bool openTraceFile(const WindowParts& parts, const Dialogs& dialogs, const QString& path);
// The same for a path as the file system's bytes.
bool openTraceFile(const WindowParts& parts, const Dialogs& dialogs, const std::string& path);

// "Generate report": asks where to save, proposing "<trace name>.pdf" in the folder
// of the last report, and writes the report there. Returns whether it was written.
bool generateReport(const WindowParts& parts, const Dialogs& dialogs);

// The company beside every page's title, from the report settings; nullopt after telling
// the user why the logo cannot be used (nothing is written then).
std::optional<report::CompanyHeader> reportCompany(const WindowParts& parts, const Dialogs& dialogs);
// Asks for the report settings and remembers them; whether they changed.
bool changeReportSettings(const WindowParts& parts, const Dialogs& dialogs);
// Writes the report of the form's current texts, the shown trace's plot (over the
// chosen plot range) and the event rows to `path`, and tells the user the outcome.
// A record time that does not parse, or a measurement field that is not a number,
// writes nothing and says what is expected. With a profile chosen, the page carries
// its verdict as the command line's does.
// Returns whether the report was written.
bool writeReport(const WindowParts& parts, const Dialogs& dialogs, const QString& path);

// Judges the open trace, with the events the table shows, against the chosen profile
// and shows the verdict in the view (summary line and result column); without a
// profile or a trace, shows none.
void showVerdict(const WindowParts& parts);

// The report's proposed file name: the trace's name with ".pdf" ("report.pdf" before any trace).
QString proposedReportName(const WindowParts& parts);

// Redraws the open trace at the IOR the form holds (the stored one while the field
// is empty or not a group index): the plot, the events, the summary, the fibre
// length (unless typed by hand) and the report's scan range all follow.
void applyFormIor(const WindowParts& parts);

// The measurement field's problem as shown beside it, or nullopt.
std::optional<QString> measurementProblem(const WindowParts& parts, const QLineEdit* entry);

// A path as the file system's bytes.
std::string localPath(const QString& path);

// The form's texts that the report prints.
form::FormTexts formTexts(const WindowParts& parts);

// The record-time picker: opens at the entry's time when it parses, else at the current
// local time; "Ok" writes the chosen time into the entry, "Cancel" leaves it alone.
void pickRecordTime(QWidget* window, QLineEdit* recordTimeEntry, const Dialogs& dialogs);

// The code page chosen in the window (Automatic when there is no choice).
text::Encoding chosenTextEncoding(const WindowParts& parts);
// "Operator: … · Instrument: maker model SN …, module … SN …" of the trace, its texts
// read in `encoding`; parts the trace does not store are left out ("" for none).
QString traceInfo(const sor::OtdrRawData& record, text::Encoding encoding);
void showTraceInfo(const WindowParts& parts, const sor::OtdrRawData& record, text::Encoding encoding);

// Re-reads the open trace's texts in the chosen code page: every field that still
// shows what the trace gave it takes the new text, what the user typed stays; the
// event rows follow.
void rereadTraceTexts(const WindowParts& parts);

} // namespace app
