/*
 * Builds the main window and ties its parts together: the form, the plot, the folder list and the
 * menus. The widgets are gathered in parts_, which is handed to the functions that open, report,
 * save and judge a trace, while dialogs_ supplies the questions and file choosers. The ways to
 * open a trace meet in openLocalFile(), which asks about unsaved work, loads the file and then
 * records the form's texts and event edits as the new baseline. unsavedWork() compares against
 * that baseline for the title's mark and for the questions before opening and quitting.
 */
#include "app/mainWindow.h"

#include "app/about.h"
#include "app/analysisPanel.h"
#include "app/batchReport.h"
#include "app/cableView.h"
#include "app/cordsRow.h"
#include "app/elidedLabel.h"
#include "app/folderTraces.h"
#include "app/formMarks.h"
#include "app/plotRangeMenu.h"
#include "app/profileMenu.h"
#include "app/profilesDialog.h"
#include "app/settings.h"
#include "app/traceOverlays.h"
#include "app/traceSave.h"
#include "app/traceSession.h"
#include "app/traceView.h"
#include "form/traceForm.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace app {
namespace {

// Three dots in a row, for themes (or platforms without a theme) that lack a "more" icon.
QIcon threeDotsIcon()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x40, 0x40, 0x40));
    for (int x : {6, 12, 18})
        painter.drawEllipse(QPointF(x, 12), 2.0, 2.0);
    return QIcon(pixmap);
}

// Tries the symbolic theme icon, then the plain one, then the painted dots. The fallbacks are
// arguments, so the dots are painted even when the theme has an icon.
QIcon moreIcon()
{
    return QIcon::fromTheme(QStringLiteral("view-more-horizontal-symbolic"),
                            QIcon::fromTheme(QStringLiteral("view-more-horizontal"), threeDotsIcon()));
}

} // namespace

// The order of construction matters. The form and the plot come first because the menus and the
// edit tracking connect to them, and the session must exist before its opened() signal can be
// connected.
MainWindow::MainWindow(Dialogs dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(std::move(dialogs))
{
    setWindowTitle(QLatin1String(kAppName));
    parts_.window = this;
    session_ = new TraceSession(this);
    parts_.session = session_;

    parts_.mainTabs = new QTabWidget(this);
    parts_.mainTabs->setObjectName(QStringLiteral("mainTabs"));

    QWidget* parametersForm = buildParametersForm();

    parts_.plotImage = new TraceView(this);
    parts_.plotImage->setObjectName(QStringLiteral("plotImage"));
    parts_.plotImage->resize(kPlotViewWidth, kPlotViewHeight);

    parts_.generateButton = new QPushButton(QStringLiteral("Generate report"), this);
    parts_.generateButton->setObjectName(QStringLiteral("generateButton"));
    // Its enabled state also stands for "a trace is open": eventFilter() carries later changes
    // over to the two menu entries that need one.
    parts_.generateButton->setEnabled(false);
    connect(parts_.generateButton, &QPushButton::clicked, this, [this] {
        if (generateReport(parts_, dialogs_)) {
            // A written report holds the current texts and events, so they become the baseline and
            // unsavedWork() is empty again. When generateReport() returns false the baseline
            // stays, and the work still counts as unsaved.
            reportedTexts_ = traceEntryTexts();
            reportedEdits_ = parts_.plotImage->analysisPanel()->edits();
            updateTitle();
        }
    });

    auto* batchButton = new QPushButton(QStringLiteral("Batch report…"), this);
    batchButton->setObjectName(QStringLiteral("batchButton"));
    batchButton->setToolTip(QStringLiteral("Reports for many traces at once, in a folder or one combined PDF"));
    connect(batchButton, &QPushButton::clicked, this, [this] { batchReport(parts_, dialogs_); });

    auto* openButton = new QPushButton(QStringLiteral("Open .sor file"), this);
    openButton->setObjectName(QStringLiteral("openButton"));
    connect(openButton, &QPushButton::clicked, this, &MainWindow::openWithDialog);

    auto* fileTabBox = new QWidget(this);
    fileTabBox->setObjectName(QStringLiteral("fileTabBox"));
    auto* fileLayout = new QVBoxLayout(fileTabBox);
    fileLayout->addWidget(openButton);
    fileLayout->addWidget(parts_.generateButton);
    fileLayout->addWidget(batchButton);
    fileLayout->addStretch(); // the buttons stay together at the top
    setTabOrder(openButton, parts_.generateButton);

    parts_.mainTabs->addTab(fileTabBox, QStringLiteral("File"));
    parts_.mainTabs->addTab(parametersForm, QStringLiteral("Parameters"));
    parts_.mainTabs->addTab(parts_.plotImage, QStringLiteral("Plot"));
    parts_.mainTabs->setCurrentIndex(0);

    auto* central = new QWidget(this);
    auto* content = new QVBoxLayout(central);
    // The menu and status bars stand above and below the tabs, so the form still fits
    // the first run's 700 x 500 without margins of its own there.
    const QMargins margins = content->contentsMargins();
    content->setContentsMargins(margins.left(), 0, margins.right(), 0);
    content->addWidget(parts_.mainTabs);
    setCentralWidget(central);

    // The panel goes before the menus, since buildMenus() puts folderPanel_->toggleViewAction()
    // into the View menu. trackEdits() comes after the form is built and its stored texts are in,
    // because it takes the entries' texts at that moment as their origins.
    buildFolderPanel();
    buildMenus();
    trackEdits();
    traceNameLabel_ = new QLabel(this);
    traceNameLabel_->setObjectName(QStringLiteral("traceNameLabel"));
    statusBar()->setSizeGripEnabled(false); // window managers resize at the edges
    statusBar()->addWidget(traceNameLabel_);
    connect(session_, &TraceSession::opened, this, &MainWindow::showTraceName);
    setAcceptDrops(true);
    resize(kWindowWidth, kWindowHeight);
}

// Fills the menu bar and creates what hangs on it: the plot range and profile choices and the link
// window with its cords row, which are stored in parts_ for showVerdict() and the other functions
// that take it. Needs parts_.generateButton, parts_.plotImage and folderPanel_ to exist.
void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    QAction* open = file->addAction(QStringLiteral("&Open…"), this, &MainWindow::openWithDialog);
    open->setObjectName(QStringLiteral("openAction"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));

    recentMenu_ = file->addMenu(QStringLiteral("Open &Recent"));
    recentMenu_->setObjectName(QStringLiteral("openRecentMenu"));
    refreshRecentMenu();
    QAction* addTrace = file->addAction(QStringLiteral("&Add trace…"), this, [this] {
        if (const auto path = dialogs_.openTraceFile(this)) {
            // The Plot tab comes to the front before the file is read, so the overlay, or an error
            // dialog, appears over the plot. A cancelled dialog leaves the tab as it was.
            parts_.mainTabs->setCurrentWidget(parts_.plotImage);
            addTraceFile(parts_, dialogs_, *path);
        }
    });
    addTrace->setObjectName(QStringLiteral("addTraceAction"));
    addTrace->setToolTip(QStringLiteral("Lay another trace over the open one: another fibre, a reference"));
    QAction* otherEnd = file->addAction(QStringLiteral("Open other &end…"), this, [this] {
        if (const auto path = dialogs_.openTraceFile(this)) {
            parts_.mainTabs->setCurrentWidget(parts_.plotImage);
            openOtherEndFile(parts_, dialogs_, *path);
        }
    });
    otherEnd->setObjectName(QStringLiteral("otherEndAction"));
    otherEnd->setToolTip(QStringLiteral("The same fibre measured from its other end: both losses and their mean"));
    addTextEncodingMenu(file);

    file->addSeparator();
    // Clicks the button rather than calling generateReport(), so that the menu and the button
    // share one handler, including its update of the baseline.
    generateAction_ = file->addAction(QStringLiteral("&Generate report…"), parts_.generateButton, &QPushButton::click);
    generateAction_->setObjectName(QStringLiteral("generateAction"));
    generateAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // The event filter reports changes and not the present state, so the starting state is copied
    // by hand here and for the save entry below.
    generateAction_->setEnabled(parts_.generateButton->isEnabled());
    parts_.generateButton->installEventFilter(this); // the entry follows the button's state
    saveTraceAction_ = file->addAction(QStringLiteral("Save &trace as…"), this, &MainWindow::saveTraceWithDialog);
    saveTraceAction_->setObjectName(QStringLiteral("saveTraceAction"));
    saveTraceAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    saveTraceAction_->setEnabled(parts_.generateButton->isEnabled());
    QAction* batchAction =
        file->addAction(QStringLiteral("&Batch report…"), this, [this] { batchReport(parts_, dialogs_); });
    batchAction->setObjectName(QStringLiteral("batchAction"));
    QAction* cableView = file->addAction(QStringLiteral("&Cable…"), this, [this] { chooseCable(this, dialogs_); });
    cableView->setObjectName(QStringLiteral("cableAction"));

    file->addSeparator();
    QAction* reportSettings =
        file->addAction(QStringLiteral("&Report settings…"), this, [this] { changeReportSettings(parts_, dialogs_); });
    reportSettings->setObjectName(QStringLiteral("reportSettingsAction"));
    QAction* quit = file->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("viewMenu"));
    // The dock widget's own action keeps its check mark in step with the panel, also when the
    // panel is closed by its title bar. buildFolderPanel() listens to the same action to store the
    // choice.
    QAction* panel = folderPanel_->toggleViewAction();
    panel->setText(QStringLiteral("&Traces in This Folder"));
    panel->setObjectName(QStringLiteral("folderPanelAction"));
    view->addAction(panel);
    QAction* previous =
        view->addAction(QStringLiteral("&Previous Trace in Folder"), this, [this] { openNeighbour(-1); });
    previous->setObjectName(QStringLiteral("previousTraceAction"));
    previous->setShortcut(QKeySequence(Qt::Key_PageUp));
    QAction* next = view->addAction(QStringLiteral("&Next Trace in Folder"), this, [this] { openNeighbour(1); });
    next->setObjectName(QStringLiteral("nextTraceAction"));
    next->setShortcut(QKeySequence(Qt::Key_PageDown));
    view->addSeparator();
    parts_.plotRangeChoice = addPlotRangeMenu(view);
    parts_.profileChoice = addProfileMenu(view);
    // triggered() comes from a choice by the user and not from setChecked(), so marking an entry
    // from code does not judge the trace again.
    connect(parts_.profileChoice, &QActionGroup::triggered, this, [this] { showVerdict(parts_); });
    QAction* profiles = view->addAction(QStringLiteral("Pro&files…"), this, [this] {
        ProfilesDialog dialog(profile::userProfileFolder(), this);
        dialog.exec();
        showVerdict(parts_); // the chosen profile's file may have changed
    });
    profiles->setObjectName(QStringLiteral("profilesAction"));
    // The cords of an acceptance test: the link the report, the verdict and the batch
    // measure lies between them. Kept in a small window of its own, open beside the trace.
    auto* linkWindow = new QDialog(this);
    linkWindow->setObjectName(QStringLiteral("linkWindow"));
    linkWindow->setWindowTitle(QStringLiteral("Link"));
    auto* linkLayout = new QVBoxLayout(linkWindow);
    parts_.cords = new CordsRow(linkWindow);
    linkLayout->addWidget(parts_.cords);
    auto* linkButtons = new QDialogButtonBox(QDialogButtonBox::Close, linkWindow);
    // The Close button arrives as rejected(). The window is hidden and not deleted, so the cords
    // keep their values and parts_.cords stays valid for the verdict.
    connect(linkButtons, &QDialogButtonBox::rejected, linkWindow, &QDialog::hide);
    linkLayout->addWidget(linkButtons);
    connect(parts_.cords, &CordsRow::changed, this, [this] { showVerdict(parts_); });
    QAction* link = view->addAction(QStringLiteral("&Link Cords…"), linkWindow, [linkWindow] {
        linkWindow->show();
        // show() does nothing for a window that is already open, perhaps behind another; raise()
        // brings it forward.
        linkWindow->raise();
    });
    link->setObjectName(QStringLiteral("linkCordsAction"));
    // The verdict follows the events the table lists: analysed, edited, or the instrument's.
    connect(parts_.plotImage->events(), &QAbstractItemModel::modelReset, this, [this] { showVerdict(parts_); });

    QMenu* analysisMenu = menuBar()->addMenu(QStringLiteral("&Analysis"));
    analysisMenu->setObjectName(QStringLiteral("analysisMenu"));
    QAction* analyse = analysisMenu->addAction(QStringLiteral("&Analyse"), this, [this] {
        parts_.mainTabs->setCurrentWidget(parts_.plotImage);
        parts_.plotImage->analysisPanel()->analyse();
    });
    analyse->setObjectName(QStringLiteral("analyseAction"));
    analyse->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    QAction* about = help->addAction(QLatin1String(kAboutTitle), this, [this] { showAbout(this); });
    about->setObjectName(QStringLiteral("aboutAction"));
}

// Rebuilds the submenu from the stored list, so it has to run after each change to that list, as
// openLocalFile() and openRecent() do. An empty list greys the submenu out.
void MainWindow::refreshRecentMenu()
{
    recentMenu_->clear();
    const QStringList paths = recentTraces();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QFileInfo info(paths[i]);
        // "&1" … "&9", then "1&0": each entry has its own key.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        QString name = info.fileName();
        // A single "&" in menu text marks the shortcut letter and disappears, so "A&B.sor" has to
        // become "A&&B.sor" to be shown as it is.
        name.replace(QLatin1Char('&'), QLatin1String("&&"));
        QString folder = info.path();
        folder.replace(QLatin1Char('&'), QLatin1String("&&"));
        // The three texts go into one arg() call, which replaces the markers in one pass. With
        // chained calls, a file name containing "%3" would be filled with the folder.
        QAction* entry = recentMenu_->addAction(QStringLiteral("%1 %2 [%3]").arg(number, name, folder));
        // The label is escaped and shortened to name and folder; the path itself travels in the
        // data and in the handler's copy.
        entry->setData(paths[i]);
        connect(entry, &QAction::triggered, this, [this, path = paths[i]] { openRecent(path); });
    }
    recentMenu_->setEnabled(!paths.isEmpty());
}

void MainWindow::openWithDialog()
{
    if (const auto path = dialogs_.openTraceFile(this)) {
        // The folder is remembered before the file is opened, so it is kept even if reading fails
        // or the user decides to stay with the open trace.
        rememberFolderOf(kOpenFolderKey, *path);
        openFile(*path);
    }
}

const std::vector<report::EventRow>& MainWindow::eventRows() const
{
    return session_->eventRows();
}

// Turns the path into the byte string that the rest of the program opens files by. The result is
// false when the user declines or the file cannot be opened.
bool MainWindow::openFile(const QString& path)
{
    return openLocalFile(localPath(path));
}

bool MainWindow::openLocalFile(const std::string& path)
{
    return openLocalFile(path, true);
}

// With ask false the question about unsaved work is skipped; saveTraceWithDialog() uses that
// because the edits are in the file it has just written. An empty dialogs_.confirm also means
// going ahead unasked.
bool MainWindow::openLocalFile(const std::string& path, bool ask)
{
    const QString unsaved = unsavedWork();
    if (ask && !unsaved.isEmpty() && dialogs_.confirm &&
        !dialogs_.confirm(
            this, QStringLiteral("Open another trace"),
            QStringLiteral("%1 for %2 are in no report or saved trace yet. Open %3 anyway and lose them?")
                .arg(unsaved, traceNameLabel_->text(), QFileInfo(QFile::decodeName(path.c_str())).fileName()),
            QStringLiteral("Open without saving")))
        return false;
    // A failed open returns before the recent list and the baseline are touched, so earlier
    // unsaved work still counts as unsaved.
    if (!openTraceFile(parts_, dialogs_, path))
        return false;
    const QString shown = QFile::decodeName(path.c_str());
    // Open Recent keeps names that come back to the same bytes.
    if (localPath(shown) == path) {
        addRecentTrace(shown);
        refreshRecentMenu();
    }
    // Taken after openTraceFile() has filled the form. While it was being filled, the entries'
    // change signals compared the new texts with the old baseline, so the title may carry a false
    // mark until updateTitle() runs again here.
    reportedTexts_ = traceEntryTexts();
    reportedEdits_ = parts_.plotImage->analysisPanel()->edits();
    updateTitle();
    return true;
}

void MainWindow::showTraceName()
{
    // The session holds the path as bytes; decodeName() turns it into text for display. Running on
    // opened(), this also moves the folder list to the new trace's folder.
    const QFileInfo shown(QFile::decodeName(session_->path().c_str()));
    traceNameLabel_->setText(shown.fileName());
    traceNameLabel_->setToolTip(shown.absoluteFilePath());
    refreshFolderList();
}

// A step of -1 or 1 goes through openFile(), so unsaved work is asked about here too. False means
// that no trace is open, the list ends in that direction, or the neighbour was not opened.
bool MainWindow::openNeighbour(int step)
{
    if (session_->path().empty())
        return false;
    const QString current = QFile::decodeName(session_->path().c_str());
    const auto neighbour = neighbourTrace(current, step);
    return neighbour && openFile(*neighbour);
}

// The texts that belong to one trace, in a fixed order, so that two lists can be compared as a
// whole. The job texts (title, project, customer, tester, contact) are left out because they live
// in the settings. The macro list is the one trackEdits() uses, so an entry added there is both
// marked and counted as unsaved work.
QStringList MainWindow::traceEntryTexts() const
{
    QStringList texts;
#define TRACELUME_TEXT(name) texts << parts_.name##Entry->text();
    TRACELUME_WINDOW_TRACE_ENTRIES(TRACELUME_TEXT)
#undef TRACELUME_TEXT
    texts << parts_.recordTimeEntry->text();
    return texts;
}

void MainWindow::updateTitle()
{
    // "[*]" is where Qt puts the mark of unsaved changes.
    if (session_->path().empty()) {
        setWindowTitle(QLatin1String(kAppName));
        return;
    }
    const QString name = QFileInfo(QFile::decodeName(session_->path().c_str())).fileName();
    setWindowTitle(QStringLiteral("%1[*] — %2").arg(name, QLatin1String(kAppName)));
    // The title must already hold "[*]" when the window is marked as modified, so this follows
    // setWindowTitle().
    setWindowModified(!unsavedWork().isEmpty());
}

// Names what differs from the last baseline, or returns an empty text when nothing does. Texts are
// compared by value, so typing a change and taking it back leaves nothing unsaved. The result is
// the subject of the sentences in openLocalFile() and closeEvent() ("%1 for %2 are in no report"),
// so a new wording has to stay plural.
QString MainWindow::unsavedWork() const
{
    if (session_->path().empty())
        return {};
    const bool texts = traceEntryTexts() != reportedTexts_;
    const bool events = parts_.plotImage->analysisPanel()->edits() != reportedEdits_;
    if (texts && events)
        return QStringLiteral("The texts typed and the events edited");
    if (texts)
        return QStringLiteral("The texts typed");
    if (events)
        return QStringLiteral("The events edited");
    return {};
}

// Has to run after buildParametersForm(): track() takes an entry's present text as its origin, so
// the job texts loaded from the settings start unmarked. The flag is true for entries that a trace
// fills and false for the five job entries, which changes the tooltip and what traceFieldEdited()
// counts.
void MainWindow::trackEdits()
{
    parts_.marks = new FormMarks(this);
#define TRACELUME_TRACK(name) parts_.marks->track(parts_.name##Entry, true);
    TRACELUME_WINDOW_TRACE_ENTRIES(TRACELUME_TRACK)
#undef TRACELUME_TRACK
    parts_.marks->track(parts_.recordTimeEntry, true);
    for (QLineEdit* job :
         {parts_.titleEntry, parts_.projectEntry, parts_.customerEntry, parts_.testerEntry, parts_.contactEntry})
        parts_.marks->track(job, false);
    // FormMarks sends changed() on each text change of a tracked entry, so the title's mark
    // follows the typing; edits to events arrive by the second connection.
    connect(parts_.marks, &FormMarks::changed, this, &MainWindow::updateTitle);
    connect(parts_.plotImage->analysisPanel(), &AnalysisPanel::eventsEdited, this, &MainWindow::updateTitle);
}

void MainWindow::buildFolderPanel()
{
    folderPanel_ = new QDockWidget(QStringLiteral("Traces in this folder"), this);
    folderPanel_->setObjectName(QStringLiteral("folderPanel"));
    // Floatable is left out, so the panel can be closed and moved between the dock areas but not
    // pulled off into a window of its own.
    folderPanel_->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    folderList_ = new QListWidget(folderPanel_);
    folderList_->setObjectName(QStringLiteral("folderList"));
    folderList_->setToolTip(QStringLiteral("Click a trace to open it; PgUp and PgDn step through them"));
    // Long names keep both ends (the numbers are often at the end); the tooltip has the path.
    folderList_->setTextElideMode(Qt::ElideMiddle);
    folderList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    folderPanel_->setWidget(folderList_);
    addDockWidget(Qt::LeftDockWidgetArea, folderPanel_);
    folderPanel_->setVisible(storedFolderPanelShown());
    connect(folderPanel_->toggleViewAction(), &QAction::toggled, this, [this](bool shown) {
        storeFolderPanelShown(shown);
        if (shown)
            QTimer::singleShot(0, this, &MainWindow::narrowFolderPanel);
    });
    // The main window is not shown yet, so isVisible() would be false here; isVisibleTo(this)
    // tells whether the panel will appear with it. The narrowing waits for the event loop, when
    // the docks can have been laid out.
    if (folderPanel_->isVisibleTo(this))
        QTimer::singleShot(0, this, &MainWindow::narrowFolderPanel);
    connect(folderList_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        // Copied out of the item first: a successful open refills the list through
        // showTraceName(), and that deletes the item.
        const QString path = item->data(Qt::UserRole).toString();
        // Clicking the trace that is already open does nothing, so it is neither read again nor
        // asked about.
        if (localPath(path) != session_->path())
            openFile(path);
    });
    // Forwards a single click as an activation, so click and Enter share the handler above.
    connect(folderList_, &QListWidget::itemClicked, folderList_, &QListWidget::itemActivated);
}

void MainWindow::narrowFolderPanel()
{
    // Room for a typical trace name: the view keeps most of a small window.
    const int width = folderList_->fontMetrics().horizontalAdvance(QStringLiteral("fibre-000-1550.sor")) + 24;
    resizeDocks({folderPanel_}, {width}, Qt::Horizontal);
}

void MainWindow::refreshFolderList()
{
    // Made absolute because tracesInFolder() returns absolute paths and the loop below compares
    // the two as text. If the open file is not among them, for instance because its name has
    // another ending, no row is marked.
    const QString current = QFileInfo(QFile::decodeName(session_->path().c_str())).absoluteFilePath();
    const QStringList traces = tracesInFolder(QFileInfo(current).absolutePath());
    // Emptying and refilling the list changes its current row; the list's signals are held back
    // until the function ends.
    const QSignalBlocker quiet(folderList_);
    folderList_->clear();
    for (const QString& path : traces) {
        auto* item = new QListWidgetItem(QFileInfo(path).fileName(), folderList_);
        item->setData(Qt::UserRole, path);
        item->setToolTip(path);
        if (path == current) {
            folderList_->setCurrentItem(item);
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
        }
    }
    if (folderList_->currentItem() != nullptr)
        folderList_->scrollToItem(folderList_->currentItem());
}

void MainWindow::saveTraceWithDialog()
{
    const auto saved = saveTraceAs(parts_, dialogs_);
    if (!saved)
        return;
    // The saved trace becomes the open one (it holds the edits; nothing is lost); the
    // form keeps what the user sees.
    const FormSnapshot form = snapshotForm(parts_);
    openLocalFile(localPath(*saved), false);
    restoreForm(parts_, form);
}

void MainWindow::openRecent(const QString& path)
{
    // A trace that was moved or deleted leaves the list; one that fails to read stays,
    // since the reason may pass (a disk not mounted yet reads as missing, though).
    if (!QFileInfo::exists(path)) {
        // The stored list and the menu are both put right before the warning, so the dead entry is
        // gone by the time the dialog stands open.
        removeRecentTrace(path);
        refreshRecentMenu();
        dialogs_.warn(this, QLatin1String(kReadErrorTitle),
                      QStringLiteral("%1 no longer exists; it has been removed from Open Recent.").arg(path));
        return;
    }
    openFile(path);
}

void MainWindow::restoreWindowState()
{
    restoreGeometry(storedWindowGeometry());
    const std::optional<int> tab = storedWindowTab();
    // The stored number may not fit the tabs there are: with three tabs 0 to 2 are accepted, and
    // otherwise the first tab, set in the constructor, stays.
    if (tab && *tab >= 0 && *tab < parts_.mainTabs->count())
        parts_.mainTabs->setCurrentIndex(*tab);
}

void MainWindow::saveWindowState() const
{
    storeWindowGeometry(saveGeometry());
    storeWindowTab(parts_.mainTabs->currentIndex());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Job texts are kept in the settings as they are typed; what was typed for this
    // trace alone is lost unless a report holds it.
    const QString unsaved = unsavedWork();
    if (!unsaved.isEmpty() && dialogs_.confirm &&
        !dialogs_.confirm(this, QStringLiteral("Quit Tracelume"),
                          QStringLiteral("%1 for %2 are in no report yet. Quit anyway and lose them?")
                              .arg(unsaved, traceNameLabel_->text()),
                          QStringLiteral("Quit without a report"))) {
        // ignore() is what keeps the window open. Returning here also leaves the stored geometry
        // and tab alone; they are written once the closing goes ahead.
        event->ignore();
        return;
    }
    saveWindowState();
    QMainWindow::closeEvent(event);
}

// The path of the first local file whose name ends in ".sor", in any letter case; further files in
// the same drop are ignored. toLocalFile() is empty for a web address, which skips it. The name
// alone decides: "a.SOR" passes, "a.sor.bak" does not, and whether the file can be read shows when
// it is opened.
std::optional<QString> droppedTrace(const QMimeData* mimeData)
{
    if (!mimeData || !mimeData->hasUrls())
        return std::nullopt;
    for (const QUrl& url : mimeData->urls()) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && QFileInfo(path).suffix().compare(QLatin1String("sor"), Qt::CaseInsensitive) == 0)
            return path;
    }
    return std::nullopt;
}

// Takes the base class QDropEvent, so that drag enter, drag move and drop events can share it. An
// event without a trace is left as it came.
void MainWindow::acceptTraceDrag(QDropEvent* event) const
{
    if (droppedTrace(event->mimeData()))
        event->acceptProposedAction();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    acceptTraceDrag(event);
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const auto path = droppedTrace(event->mimeData());
    if (!path)
        return;
    // Accepted before openFile(), which may stop at a question or an error dialog.
    event->acceptProposedAction();
    openFile(*path);
}

// Watches three kinds of object: the report button for its enabled state, the preferences notice
// for its width, and the line edits for dropped traces. Returning true keeps a drop from the
// entry; the rest goes on to the base class, so dragging plain text into an entry still works.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parts_.generateButton && event->type() == QEvent::EnabledChange) {
        generateAction_->setEnabled(parts_.generateButton->isEnabled());
        saveTraceAction_->setEnabled(parts_.generateButton->isEnabled()); // a trace is open
    }
    if (watched == preferencesNotice_ && event->type() == QEvent::Resize)
        fitNoticeHeight(static_cast<QResizeEvent*>(event)->size().width());
    // An entry would take a dropped trace's path as text; the trace is opened instead.
    if (qobject_cast<QLineEdit*>(watched)) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            // Enter and move are both answered here, because the entry would otherwise judge the
            // move events by its own rule for text.
            if (droppedTrace(static_cast<QDropEvent*>(event)->mimeData())) {
                acceptTraceDrag(static_cast<QDropEvent*>(event));
                return true;
            }
            break;
        case QEvent::Drop:
            if (droppedTrace(static_cast<QDropEvent*>(event)->mimeData())) {
                dropEvent(static_cast<QDropEvent*>(event));
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Each addRow() call appends to the form's layout, so the order of the calls is the order of the
// rows. bindPreference() follows the job entries it fills, and the three measured entries get a
// label for their problems. The labels for warnings, trace information and lost preferences start
// hidden and take no room until there is something to say.
QWidget* MainWindow::buildParametersForm()
{
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("parametersForm"));
    // Owned by the form and reached again through form->layout(), which addRow() needs from its
    // first call.
    new QVBoxLayout(form);

    parts_.wavelengthEntry = addRow(form, "Wavelength (nm): ", "wavelengthEntry");
    parts_.iorEntry = addRow(form, "IOR: ", "iorEntry");
    parts_.pulseWidthEntry = addRow(form, "Pulse width (ns): ", "pulseWidthEntry");
    for (QLineEdit* measured : {parts_.wavelengthEntry, parts_.iorEntry, parts_.pulseWidthEntry})
        addProblemLabel(measured);
    // The distances follow a new IOR once it is typed (Enter or leaving the field).
    connect(parts_.iorEntry, &QLineEdit::editingFinished, this, [this] { applyFormIor(parts_); });
    parts_.fiberTypeEntry = addRow(form, "Fiber type: ", "fiberTypeEntry");
    parts_.fiberNoEntry = addRow(form, "Fiber No.: ", "fiberNoEntry");
    {
        // The cable id beside the fibre's number, so that the form keeps its height.
        auto* grid = static_cast<QGridLayout*>(parts_.fiberNoEntry->parentWidget()->layout());
        grid->removeWidget(parts_.fiberNoEntry);
        auto* cableLabel = new QLabel(QStringLiteral("Cable ID: "));
        parts_.cableIdEntry = new QLineEdit;
        parts_.cableIdEntry->setObjectName(QStringLiteral("cableIdEntry"));
        parts_.cableIdEntry->installEventFilter(this); // a trace dropped on the entry opens
        cableLabel->setBuddy(parts_.cableIdEntry);
        auto* cell = new QHBoxLayout;
        cell->setContentsMargins(0, 0, 0, 0);
        cell->addWidget(parts_.fiberNoEntry, 1);
        cell->addWidget(cableLabel);
        cell->addWidget(parts_.cableIdEntry, 1);
        grid->addLayout(cell, 0, 1);
    }
    parts_.fiberLengthEntry = addRow(form, "Fiber length (m): ", "fiberLengthEntry");
    parts_.locationStartEntry = addRow(form, "Location start: ", "locationStartEntry");
    parts_.locationEndEntry = addRow(form, "Location end: ", "locationEndEntry");
    parts_.projectEntry = addRow(form, "Project: ", "projectEntry");
    bindPreference(parts_.projectEntry, kProjectKey);
    parts_.customerEntry = addRow(form, "Customer: ", "customerEntry");
    bindPreference(parts_.customerEntry, kCustomerKey);
    parts_.remarksEntry = addRow(form, "Remarks: ", "remarksEntry");

    parts_.titleEntry = addRow(form, "Title: ", "titleEntry");
    // The title is remembered like the other job texts; the first run proposes one.
    bindPreference(parts_.titleEntry, kTitleKey, QStringLiteral("OTDR Report"));

    parts_.testerEntry = addRow(form, "Tester: ", "testerEntry");
    bindPreference(parts_.testerEntry, kTesterKey);
    parts_.contactEntry = addRow(form, "Contact info: ", "contactEntry");
    bindPreference(parts_.contactEntry, kContactKey);

    parts_.recordTimeEntry = addRow(form, "Record time:", "recordTimeEntry");
    parts_.recordTimeEntry->setPlaceholderText(QLatin1String(form::kRecordTimePlaceholder));
    recordTimeButton_ = parts_.recordTimeEntry->addAction(moreIcon(), QLineEdit::TrailingPosition);
    recordTimeButton_->setObjectName(QStringLiteral("recordTimeButton"));
    recordTimeButton_->setToolTip(QStringLiteral("Choose date and time"));
    connect(recordTimeButton_, &QAction::triggered, this,
            [this] { pickRecordTime(this, parts_.recordTimeEntry, dialogs_); });

    // The reader's warnings about the last opened trace, in a line that blocks nothing.
    parts_.warningsLabel = new QLabel(form);
    parts_.warningsLabel->setObjectName(QStringLiteral("warningsLabel"));
    parts_.warningsLabel->setStyleSheet(QStringLiteral("color: #a05a00;"));
    parts_.warningsLabel->setVisible(false);

    // Who measured with what: texts of the trace the form has no row for. One line
    // with the warnings, so that the form still fits the first run's window.
    parts_.traceInfoLabel = new ElidedLabel(form);
    parts_.traceInfoLabel->setObjectName(QStringLiteral("traceInfoLabel"));
    parts_.traceInfoLabel->setVisible(false);
    auto* infoLine = new QHBoxLayout;
    infoLine->setContentsMargins(0, 0, 0, 0);
    infoLine->addWidget(parts_.warningsLabel);
    // The stretch gives this label the width the warnings leave over.
    infoLine->addWidget(parts_.traceInfoLabel, 1);
    static_cast<QVBoxLayout*>(form->layout())->addLayout(infoLine);

    preferencesNotice_ = new QLabel(form);
    preferencesNotice_->setObjectName(QStringLiteral("preferencesNotice"));
    preferencesNotice_->setWordWrap(true);
    preferencesNotice_->setStyleSheet(QStringLiteral("color: #a05a00;"));
    preferencesNotice_->setVisible(false);
    preferencesNotice_->installEventFilter(this); // its height follows its width
    form->layout()->addWidget(preferencesNotice_);

    static_cast<QVBoxLayout*>(form->layout())->addStretch(); // rows keep their height in a tall window
    return form;
}

void MainWindow::addTextEncodingMenu(QMenu* parent)
{
    // A menu rather than a form row: the form keeps its height.
    QMenu* menu = parent->addMenu(QStringLiteral("Text &Encoding"));
    menu->setObjectName(QStringLiteral("textEncodingMenu"));
    menu->setToolTipsVisible(true);
    auto* group = new QActionGroup(menu);
    group->setObjectName(QStringLiteral("textEncodingChoice"));
    const QString stored = storedText(kTextEncodingKey);
    for (const auto& info : text::encodings()) {
        QAction* action = menu->addAction(QString::fromUtf8(info.label));
        action->setData(QString::fromUtf8(info.name));
        action->setCheckable(true);
        action->setActionGroup(group);
        // The first encoding is checked as a fallback, because nothing is checked yet; if a later
        // one matches the stored name, the exclusive group moves the mark to it. With the third
        // one stored, the first is checked, the second is not, and the third takes over. An empty
        // or unknown stored name leaves the first. The action must join the group before this
        // line, or checkedAction() would not count it.
        action->setChecked(action->data().toString() == stored || group->checkedAction() == nullptr);
    }
    parts_.textEncodingChoice = group;
    connect(group, &QActionGroup::triggered, this, [this](QAction* chosen) {
        // Stored before the texts are read again, so the setting and the checked entry agree by
        // then.
        storeText(kTextEncodingKey, chosen->data().toString());
        rereadTraceTexts(parts_);
    });
}

// Builds one row and returns its entry. Each row is a widget with a grid: the label in a
// horizontal layout at (0, 0) and the entry at (0, 1), both columns equally wide.
// addProblemLabel() and the cable id code in buildParametersForm() cast to these layouts, so a
// change of structure here has to be made there as well.
QLineEdit* MainWindow::addRow(QWidget* form, const char* label, const char* name)
{
    auto* labelWidget = new QLabel(QString::fromUtf8(label));
    labelWidget->setWordWrap(false);
    auto* entry = new QLineEdit;
    entry->setObjectName(QLatin1String(name));
    entry->installEventFilter(this); // a trace dropped on the entry opens
    labelWidget->setBuddy(entry);

    auto* row = new QWidget(form);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The label's cell also holds, at its right, why a measurement is not accepted.
    auto* labelCell = new QHBoxLayout;
    labelCell->setContentsMargins(0, 0, 0, 0);
    labelCell->addWidget(labelWidget, 0, Qt::AlignLeading | Qt::AlignVCenter);
    labelCell->addStretch();
    grid->addLayout(labelCell, 0, 0);
    grid->addWidget(entry, 0, 1);
    form->layout()->addWidget(row);
    return entry;
}

// Works on an entry made by addRow(), whose label cell it extends at the right. Once set up, each
// text change checks the entry again through showProblem().
void MainWindow::addProblemLabel(QLineEdit* entry)
{
    auto* grid = static_cast<QGridLayout*>(entry->parentWidget()->layout());
    auto* labelCell = static_cast<QHBoxLayout*>(grid->itemAtPosition(0, 0)->layout());
    auto* problem = new QLabel(entry->parentWidget());
    // "iorEntry" gives "iorProblem". objectName() returns a copy, so the replacement does not
    // rename the entry.
    problem->setObjectName(entry->objectName().replace(QLatin1String("Entry"), QLatin1String("Problem")));
    problem->setStyleSheet(QStringLiteral("color: #b00020;"));
    problem->setVisible(false);
    labelCell->addWidget(problem, 0, Qt::AlignTrailing | Qt::AlignVCenter);
    // Entered before the signal is connected, since showProblem() looks the label up with at(),
    // which throws for an unknown entry.
    problemLabels_[entry] = problem;
    connect(entry, &QLineEdit::textChanged, this, [this, entry] { showProblem(entry); });
}

void MainWindow::showProblem(QLineEdit* entry)
{
    QLabel* label = problemLabels_.at(entry);
    const auto problem = measurementProblem(parts_, entry);
    label->setText(problem.value_or(QString()));
    label->setVisible(problem.has_value());
    // Starts from the entry's own palette and changes the text colour alone, so the background
    // tint that FormMarks puts on the same entry survives. FormMarks does the same the other way
    // round.
    QPalette palette = entry->palette();
    palette.setColor(QPalette::Text, problem ? QColor(0xb0, 0x00, 0x20) : QPalette().color(QPalette::Text));
    entry->setPalette(palette);
}

void MainWindow::tellPreferencesLost(const QString& reason)
{
    // Once per session, in a line under the form: typing goes on undisturbed.
    if (!preferencesNotice_->isHidden())
        return;
    preferencesNotice_->setText(QStringLiteral("Preferences cannot be saved (%1); the job texts (title, project, "
                                               "customer, tester, contact) are kept for this session only.")
                                    .arg(reason));
    // The width the form's layout will give it; unknown before the form was first laid out.
    fitNoticeHeight(preferencesNotice_->parentWidget()->layout()->contentsRect().width());
    preferencesNotice_->setVisible(true);
}

void MainWindow::fitNoticeHeight(int width)
{
    // A tab page does not pass a wrapped label's height for its width up to the
    // window, so the layout would give the notice one line and cut the others
    // at the top and bottom. It asks for all of its lines instead; the window
    // grows by as much when it is at its smallest.
    if (width <= 0)
        return;
    const int needed = preferencesNotice_->heightForWidth(width);
    // Setting the height can cause another resize event, which leads back here; acting on a
    // different value alone brings that to an end.
    if (needed > 0 && preferencesNotice_->minimumHeight() != needed)
        preferencesNotice_->setMinimumHeight(needed);
}

void MainWindow::bindPreference(QLineEdit* entry, const char* key, const QString& firstText)
{
    // The text is set before the handler is attached, so starting writes nothing.
    entry->setText(isStored(key) ? storedText(key) : firstText);
    // The key is captured as a bare pointer, so it must live as long as the entry. storeText()
    // hands back an error when saving fails, and the typed text stays in the entry.
    connect(entry, &QLineEdit::textChanged, this, [this, key](const QString& text) {
        if (auto error = storeText(key, text))
            tellPreferencesLost(*error);
    });
}

} // namespace app
