#include "app/mainWindow.h"

#include "app/imageView.h"
#include "form/traceForm.h"

#include <QAction>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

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

MainWindow::MainWindow(Dialogs dialogs, QWidget* parent) : QWidget(parent), dialogs_(std::move(dialogs))
{
    setWindowTitle(QStringLiteral("OTDR Report"));
    parts_.window = this;
    parts_.eventRows = &eventRows_;
    parts_.traceValues = &traceValues_;

    parts_.mainTabs = new QTabWidget(this);
    parts_.mainTabs->setObjectName(QStringLiteral("mainTabs"));

    QWidget* parametersForm = buildParametersForm();

    parts_.plotImage = new ImageView(this);
    parts_.plotImage->setObjectName(QStringLiteral("plotImage"));
    parts_.plotImage->resize(kPlotViewWidth, kPlotViewHeight);

    parts_.generateButton = new QPushButton(QStringLiteral("Generate report"), this);
    parts_.generateButton->setObjectName(QStringLiteral("generateButton"));
    parts_.generateButton->setEnabled(false);
    connect(parts_.generateButton, &QPushButton::clicked, this, [this] { generateReport(parts_, dialogs_); });

    auto* openButton = new QPushButton(QStringLiteral("Open .sor file"), this);
    openButton->setObjectName(QStringLiteral("openButton"));
    connect(openButton, &QPushButton::clicked, this, [this] { openTrace(parts_, dialogs_); });

    auto* fileTabBox = new QWidget(this);
    fileTabBox->setObjectName(QStringLiteral("fileTabBox"));
    auto* fileLayout = new QVBoxLayout(fileTabBox);
    fileLayout->addWidget(openButton);
    fileLayout->addWidget(parts_.generateButton);
    fileLayout->addStretch(); // the buttons stay together at the top
    setTabOrder(openButton, parts_.generateButton);

    parts_.mainTabs->addTab(fileTabBox, QStringLiteral("File"));
    parts_.mainTabs->addTab(parametersForm, QStringLiteral("Parameters"));
    parts_.mainTabs->addTab(parts_.plotImage, QStringLiteral("Plot"));
    parts_.mainTabs->setCurrentIndex(0);

    auto* content = new QVBoxLayout(this);
    content->addWidget(parts_.mainTabs);
    resize(kWindowWidth, kWindowHeight);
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

    static_cast<QVBoxLayout*>(form->layout())->addStretch(); // rows keep their height in a tall window
    return form;
}

QLineEdit* MainWindow::addRow(QWidget* form, const char* label, const char* name)
{
    auto* labelWidget = new QLabel(QString::fromUtf8(label));
    labelWidget->setWordWrap(false);
    auto* entry = new QLineEdit;
    entry->setObjectName(QLatin1String(name));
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

void MainWindow::bindPreference(QLineEdit* entry, const char* key)
{
    // The text is set before the handler is attached, so starting writes nothing.
    entry->setText(readPreference(key));
    connect(entry, &QLineEdit::textChanged, this, [key](const QString& text) { writePreference(key, text); });
}

} // namespace app
