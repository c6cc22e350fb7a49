// The main window "OTDR Report": the tabs "File", "Parameters" and "Plot" with the
// fifteen-row form, the menus File and Help, and a status bar naming the open trace.
// The widgets only call the workflows.
#pragma once

#include "app/dialogs.h"
#include "app/workflows.h"
#include "report/report.h"

#include <QMainWindow>

#include <optional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMimeData;

namespace app {

inline constexpr int kWindowWidth = 700;
inline constexpr int kWindowHeight = 500;
inline constexpr int kPlotViewWidth = 1920; // the plot view's size before a trace is opened
inline constexpr int kPlotViewHeight = 782;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(Dialogs dialogs, QWidget* parent = nullptr);

    const WindowParts& parts() const { return parts_; }
    const std::vector<report::EventRow>& eventRows() const { return eventRows_; }
    QAction* recordTimeButton() const { return recordTimeButton_; }

    // Opens the trace at `path` (given on the command line, dropped, or chosen from
    // Open Recent) and puts it first in Open Recent. Returns whether it was opened.
    bool openFile(const QString& path);
    // The same for a path as the file system's bytes, which need not be UTF-8 (the
    // command line, a desktop's file argument).
    bool openLocalFile(const std::string& path);

    // The size, position and tab of the last run; the window saves them when it closes.
    void restoreWindowState();
    void saveWindowState() const;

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
    void addTextEncodingMenu(QMenu* parent);
    void bindPreference(QLineEdit* entry, const char* key);
    void tellPreferencesLost(const QString& reason);
    void fitNoticeHeight(int width);

    Dialogs dialogs_;
    std::vector<report::EventRow> eventRows_;
    std::string tracePath_;
    form::TraceFormValues traceValues_;
    OpenTraceTexts traceTexts_;
    WindowParts parts_;
    QAction* recordTimeButton_ = nullptr;
    QLabel* preferencesNotice_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QAction* generateAction_ = nullptr;
    QAction* saveTraceAction_ = nullptr;
    QLabel* traceNameLabel_ = nullptr;
};

// The first local ".sor" file (any letter case) among dropped URLs.
std::optional<QString> droppedTrace(const QMimeData* mimeData);

} // namespace app
