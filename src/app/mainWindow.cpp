#include "app/mainWindow.h"

#include "app/about.h"
#include "app/analysisPanel.h"
#include "app/batchReport.h"
#include "app/traceSave.h"
#include "app/traceView.h"
#include "app/windowState.h"
#include "form/traceForm.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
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

QIcon moreIcon()
{
    return QIcon::fromTheme(QStringLiteral("view-more-horizontal-symbolic"),
                            QIcon::fromTheme(QStringLiteral("view-more-horizontal"), threeDotsIcon()));
}

} // namespace

MainWindow::MainWindow(Dialogs dialogs, QWidget* parent) : QMainWindow(parent), dialogs_(std::move(dialogs))
{
    setWindowTitle(QStringLiteral("OTDR Report"));
    parts_.window = this;
    parts_.eventRows = &eventRows_;
    parts_.tracePath = &tracePath_;
    parts_.traceValues = &traceValues_;
    parts_.traceTexts = &traceTexts_;

    parts_.mainTabs = new QTabWidget(this);
    parts_.mainTabs->setObjectName(QStringLiteral("mainTabs"));

    QWidget* parametersForm = buildParametersForm();

    parts_.plotImage = new TraceView(this);
    parts_.plotImage->setObjectName(QStringLiteral("plotImage"));
    parts_.plotImage->resize(kPlotViewWidth, kPlotViewHeight);

    parts_.generateButton = new QPushButton(QStringLiteral("Generate report"), this);
    parts_.generateButton->setObjectName(QStringLiteral("generateButton"));
    parts_.generateButton->setEnabled(false);
    connect(parts_.generateButton, &QPushButton::clicked, this, [this] { generateReport(parts_, dialogs_); });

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

    buildMenus();
    traceNameLabel_ = new QLabel(this);
    traceNameLabel_->setObjectName(QStringLiteral("traceNameLabel"));
    statusBar()->setSizeGripEnabled(false); // window managers resize at the edges
    statusBar()->addWidget(traceNameLabel_);
    setAcceptDrops(true);
    resize(kWindowWidth, kWindowHeight);
}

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
    addTextEncodingMenu(file);

    file->addSeparator();
    generateAction_ = file->addAction(QStringLiteral("&Generate report…"), parts_.generateButton, &QPushButton::click);
    generateAction_->setObjectName(QStringLiteral("generateAction"));
    generateAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    generateAction_->setEnabled(parts_.generateButton->isEnabled());
    parts_.generateButton->installEventFilter(this); // the entry follows the button's state
    saveTraceAction_ = file->addAction(QStringLiteral("Save &trace as…"), this, &MainWindow::saveTraceWithDialog);
    saveTraceAction_->setObjectName(QStringLiteral("saveTraceAction"));
    saveTraceAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    saveTraceAction_->setEnabled(parts_.generateButton->isEnabled());
    QAction* batchAction =
        file->addAction(QStringLiteral("&Batch report…"), this, [this] { batchReport(parts_, dialogs_); });
    batchAction->setObjectName(QStringLiteral("batchAction"));

    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Quit"), this, &QWidget::close);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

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

void MainWindow::refreshRecentMenu()
{
    recentMenu_->clear();
    const QStringList paths = recentTraces();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QFileInfo info(paths[i]);
        // "&1" … "&9", then "1&0": each entry has its own key.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        QString name = info.fileName();
        name.replace(QLatin1Char('&'), QLatin1String("&&"));
        QString folder = info.path();
        folder.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* entry = recentMenu_->addAction(QStringLiteral("%1 %2 [%3]").arg(number, name, folder));
        entry->setData(paths[i]);
        connect(entry, &QAction::triggered, this, [this, path = paths[i]] { openRecent(path); });
    }
    recentMenu_->setEnabled(!paths.isEmpty());
}

void MainWindow::openWithDialog()
{
    if (const auto path = dialogs_.openTraceFile(this)) {
        rememberFolderOf(kOpenFolderKey, *path);
        openFile(*path);
    }
}

bool MainWindow::openFile(const QString& path)
{
    return openLocalFile(localPath(path));
}

bool MainWindow::openLocalFile(const std::string& path)
{
    if (!openTraceFile(parts_, dialogs_, path))
        return false;
    const QString shown = QFile::decodeName(path.c_str());
    // Open Recent keeps names that come back to the same bytes.
    if (localPath(shown) == path) {
        addRecentTrace(shown);
        refreshRecentMenu();
    }
    traceNameLabel_->setText(QFileInfo(shown).fileName());
    traceNameLabel_->setToolTip(QFileInfo(shown).absoluteFilePath());
    return true;
}

void MainWindow::saveTraceWithDialog()
{
    const auto saved = saveTraceAs(parts_, dialogs_);
    if (!saved)
        return;
    // The saved trace becomes the open one; the form keeps what the user sees.
    const FormSnapshot form = snapshotForm(parts_);
    openFile(*saved);
    restoreForm(parts_, form);
}

void MainWindow::openRecent(const QString& path)
{
    // A trace that was moved or deleted leaves the list; one that fails to read stays,
    // since the reason may pass (a disk not mounted yet reads as missing, though).
    if (!QFileInfo::exists(path)) {
        removeRecentTrace(path);
        refreshRecentMenu();
        dialogs_.inform(this, QLatin1String(kReadErrorTitle),
                        QStringLiteral("%1 no longer exists; it has been removed from Open Recent.").arg(path));
        return;
    }
    openFile(path);
}

void MainWindow::restoreWindowState()
{
    QSettings settings;
    restoreGeometry(settings.value(QLatin1String(kWindowGeometryKey)).toByteArray());
    bool isNumber = false;
    const int tab = settings.value(QLatin1String(kWindowTabKey)).toInt(&isNumber);
    if (isNumber && tab >= 0 && tab < parts_.mainTabs->count())
        parts_.mainTabs->setCurrentIndex(tab);
}

void MainWindow::saveWindowState() const
{
    QSettings settings;
    settings.setValue(QLatin1String(kWindowGeometryKey), saveGeometry());
    settings.setValue(QLatin1String(kWindowTabKey), parts_.mainTabs->currentIndex());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    saveWindowState();
    QMainWindow::closeEvent(event);
}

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
    event->acceptProposedAction();
    openFile(*path);
}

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

QWidget* MainWindow::buildParametersForm()
{
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("parametersForm"));
    new QVBoxLayout(form);

    parts_.wavelengthEntry = addRow(form, "Wavelength (nm): ", "wavelengthEntry");
    parts_.iorEntry = addRow(form, "IOR: ", "iorEntry");
    parts_.pulseWidthEntry = addRow(form, "Pulse width (ns): ", "pulseWidthEntry");
    parts_.fiberTypeEntry = addRow(form, "Fiber type: ", "fiberTypeEntry");
    parts_.fiberNoEntry = addRow(form, "Fiber No.: ", "fiberNoEntry");
    parts_.fiberLengthEntry = addRow(form, "Fiber length (m): ", "fiberLengthEntry");
    parts_.locationStartEntry = addRow(form, "Location start: ", "locationStartEntry");
    parts_.locationEndEntry = addRow(form, "Location end: ", "locationEndEntry");
    parts_.projectEntry = addRow(form, "Project: ", "projectEntry");
    parts_.customerEntry = addRow(form, "Customer: ", "customerEntry");
    parts_.remarksEntry = addRow(form, "Remarks: ", "remarksEntry");

    parts_.titleEntry = addRow(form, "Title: ", "titleEntry");
    parts_.titleEntry->setText(QStringLiteral("OTDR Report"));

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
    form->layout()->addWidget(parts_.warningsLabel);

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
    const QString stored = QSettings().value(QLatin1String(kTextEncodingKey)).toString();
    for (const auto& info : text::encodings()) {
        QAction* action = menu->addAction(QString::fromUtf8(info.label));
        action->setData(QString::fromUtf8(info.name));
        action->setCheckable(true);
        action->setActionGroup(group);
        action->setChecked(action->data().toString() == stored || group->checkedAction() == nullptr);
    }
    parts_.textEncodingChoice = group;
    connect(group, &QActionGroup::triggered, this, [this](QAction* chosen) {
        QSettings().setValue(QLatin1String(kTextEncodingKey), chosen->data());
        rereadTraceTexts(parts_);
    });
}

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
    grid->addWidget(labelWidget, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
    grid->addWidget(entry, 0, 1);
    form->layout()->addWidget(row);
    return entry;
}

void MainWindow::tellPreferencesLost(const QString& reason)
{
    // Once per session, in a line under the form: typing goes on undisturbed.
    if (!preferencesNotice_->isHidden())
        return;
    preferencesNotice_->setText(QStringLiteral("Preferences cannot be saved (%1); Tester and Contact info are kept "
                                               "for this session only.")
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
    if (needed > 0 && preferencesNotice_->minimumHeight() != needed)
        preferencesNotice_->setMinimumHeight(needed);
}

void MainWindow::bindPreference(QLineEdit* entry, const char* key)
{
    // The text is set before the handler is attached, so starting writes nothing.
    entry->setText(readPreference(key));
    connect(entry, &QLineEdit::textChanged, this, [this, key](const QString& text) {
        if (auto error = writePreference(key, text))
            tellPreferencesLost(*error);
    });
}

} // namespace app
