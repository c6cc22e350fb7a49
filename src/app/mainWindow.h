// The main window: the tabs "File", "Parameters" and "Plot" with the fifteen-row
// form, the menus File, View and Help, an optional panel of the open folder's
// traces, and a status bar naming the open trace. The title names the trace and
// marks texts typed for it that no report holds yet. The widgets only call the
// workflows.
#pragma once

#include "app/dialogs.h"
#include "app/workflows.h"
#include "report/report.h"

#include <QMainWindow>

#include <map>
#include <optional>
#include <vector>

class QAction;
class QDockWidget;
class QLabel;
class QListWidget;
class QMenu;
class QMimeData;

namespace app {

class TraceSession;

inline constexpr int kWindowWidth = 700;
inline constexpr int kWindowHeight = 500;
inline constexpr char kAppName[] = "Tracelume";
inline constexpr int kPlotViewWidth = 1920; // the plot view's size before a trace is opened
inline constexpr int kPlotViewHeight = 782;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Dialogs dialogs, QWidget* parent = nullptr);

    const WindowParts& parts() const { return parts_; }
    const std::vector<report::EventRow>& eventRows() const;
    const TraceSession& session() const { return *session_; }
    QAction* recordTimeButton() const { return recordTimeButton_; }

    // Opens the trace at `path` (given on the command line, dropped, or chosen from
    // Open Recent) and puts it first in Open Recent. Returns whether it was opened.
    bool openFile(const QString& path);
    // The same for a path as the file system's bytes, which need not be UTF-8 (the
    // command line, a desktop's file argument).
    // Asks first when the open trace has texts typed or events edited that no report
    // or saved trace holds yet.
    bool openLocalFile(const std::string& path);

    // The size, position and tab of the last run; the window saves them when it closes.
    void restoreWindowState();
    void saveWindowState() const;

    // Opens the trace `step` places after the open one in its folder's list (PgDn +1, PgUp -1).
    bool openNeighbour(int step);
    // The traces of the open trace's folder, as the side panel lists them.
    QListWidget* folderList() const { return folderList_; }
    QDockWidget* folderPanel() const { return folderPanel_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void openWithDialog();
    void openRecent(const QString& path);
    void saveTraceWithDialog();
    void refreshRecentMenu();
    void acceptTraceDrag(QDropEvent* event) const;
    QWidget* buildParametersForm();
    QLineEdit* addRow(QWidget* form, const char* label, const char* name);
    void addProblemLabel(QLineEdit* entry);
    void showProblem(QLineEdit* entry);
    void trackEdits();
    void updateTitle();
    QStringList traceEntryTexts() const;
    // What the open trace has that no report or saved trace holds ("the texts typed",
    // "the events edited", both), or "" for nothing.
    QString unsavedWork() const;
    bool openLocalFile(const std::string& path, bool ask);
    void buildFolderPanel();
    void refreshFolderList();
    // The open trace's name in the status bar and its folder's traces in the side panel.
    void showTraceName();
    void narrowFolderPanel();
    void addTextEncodingMenu(QMenu* parent);
    // Shows the stored text (`firstText` while none is stored) and stores every change.
    void bindPreference(QLineEdit* entry, const char* key, const QString& firstText = {});
    void tellPreferencesLost(const QString& reason);
    void fitNoticeHeight(int width);

    Dialogs dialogs_;
    TraceSession* session_ = nullptr;
    WindowParts parts_;
    QAction* recordTimeButton_ = nullptr;
    QLabel* preferencesNotice_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction* generateAction_ = nullptr;
    QAction* saveTraceAction_ = nullptr;
    QLabel* traceNameLabel_ = nullptr;
    QStringList reportedTexts_; // the trace entries as they were when the trace opened or a report was written
    int reportedEdits_ = 0;     // the event table's edits when the trace opened or a report was written
    std::map<QLineEdit*, QLabel*> problemLabels_;
    QDockWidget* folderPanel_ = nullptr;
    QListWidget* folderList_ = nullptr;
};

// The first local ".sor" file (any letter case) among dropped URLs.
std::optional<QString> droppedTrace(const QMimeData* mimeData);

} // namespace app
