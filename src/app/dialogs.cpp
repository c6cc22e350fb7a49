/*
 * Implements the application's questions and messages with Qt's modal dialogs and bundles them
 * into a Dialogs value. qtDialogs() fills in one function per question, and the workflows call
 * those instead of Qt. Questions for a file, folder, time or settings return nullopt when the user
 * cancels, so callers need no separate flag. The message boxes force plain text, and the chosen
 * paths are returned without being opened or written here.
 */
#include "app/dialogs.h"

#include "app/batchDialog.h"
#include "app/recordTimePicker.h"
#include "app/settings.h"
#include "app/traceSave.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace app {
namespace {

std::optional<QString> askTraceFile(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Shows the filter without the pattern in brackets, which leaves only the words before it.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QStringLiteral("OTDR trace files .sor (%1)").arg(QLatin1String(kTraceFilePattern)));
    // Without a remembered folder the dialog keeps Qt's own starting directory.
    if (const QString folder = rememberedFolder(kOpenFolderKey); !folder.isEmpty())
        dialog.setDirectory(folder);
    // Acceptance alone isn't relied on: constFirst() on an empty list would be undefined.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> askReportFile(QWidget* parent, const QString& proposedName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF documents (%1)").arg(QLatin1String(kReportFilePattern)));
    dialog.setDefaultSuffix(QStringLiteral("pdf")); // a name typed without ".pdf" still gets it
    if (const QString folder = rememberedFolder(kSaveFolderKey); !folder.isEmpty())
        dialog.setDirectory(folder);
    // The directory is set first so that the proposed bare name lands in it. An empty proposal
    // falls back to the default report name.
    dialog.selectFile(proposedName.isEmpty() ? QLatin1String(kDefaultReportName) : proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> askCableFolder(QWidget* parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("The cable's traces"));
    // Qt reports a cancelled folder dialog as an empty string, which becomes nullopt here.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

std::optional<QString> askCableFile(QWidget* parent, const QString& proposedName)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Workbooks (*.xlsx)"), QStringLiteral("CSV (*.csv)")});
    // A name typed without an ending gets ".xlsx". CableDialog::exportTables() chooses the format
    // by that ending.
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QDateTime> askRecordTime(QWidget* parent, const QDateTime& start)
{
    // The picker opens at the given start time and lives only for this call, so its value is read
    // before returning.
    RecordTimePicker picker(start, parent);
    if (picker.exec() != QDialog::Accepted)
        return std::nullopt;
    return picker.dateTime();
}

void showInformation(QWidget* parent, const QString& title, const QString& message)
{
    // Plain text: error texts carry file paths, which must not be read as markup.
    QMessageBox box(QMessageBox::Information, title, message, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void showWarning(QWidget* parent, const QString& title, const QString& message)
{
    QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void showReportWritten(QWidget* parent, const QString& path)
{
    QMessageBox box(QMessageBox::Information, QLatin1String(kReportWrittenTitle), reportWrittenMessage(path),
                    QMessageBox::Close, parent);
    box.setTextFormat(Qt::PlainText);
    // The buttons' addresses are kept because the answer is found by comparing them with
    // clickedButton(). Clicking any button closes a QMessageBox, whatever its role, so one press
    // ends the box and at most one action follows.
    QPushButton* open = box.addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
    QPushButton* folder = box.addButton(QStringLiteral("Show in folder"), QMessageBox::ActionRole);
    // Enter only dismisses the message; opening the report takes a deliberate click.
    box.setDefaultButton(QMessageBox::Close);
    box.exec();
    // For a report at "/data/out/r.pdf", the first button opens the PDF itself and the second
    // opens "/data/out".
    if (box.clickedButton() == open)
        openWithDesktop(path);
    else if (box.clickedButton() == folder)
        openWithDesktop(QFileInfo(path).absolutePath());
}

bool askConfirmation(QWidget* parent, const QString& title, const QString& message, const QString& acceptText)
{
    QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* accept = box.addButton(acceptText, QMessageBox::DestructiveRole);
    // Cancel is the default, and as the box's only standard button it also answers Escape.
    // Confirming therefore takes a choice of the accept button itself.
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    // True only for the accept button; any other way of closing the box counts as a refusal.
    return box.clickedButton() == accept;
}

} // namespace

void openWithDesktop(const QString& path)
{
    // fromLocalFile() makes a proper file URL from the path, so characters such as "#" or "%" in a
    // name stay part of it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString reportWrittenMessage(const QString& path)
{
    // Only the displayed path gets native separators; callers go on using the path they passed.
    return QStringLiteral("The report has been successfully generated:\n%1").arg(QDir::toNativeSeparators(path));
}

namespace {

// The company's name, its address and its logo file, with a button to choose the file.
std::optional<ReportSettings> askReportSettings(QWidget* parent, const ReportSettings& current)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("reportSettingsDialog"));
    dialog.setWindowTitle(QStringLiteral("Report Settings"));
    // The form layout belongs to the dialog and adopts the widgets added to it, so those created
    // below without a parent are destroyed with the dialog.
    auto* form = new QFormLayout(&dialog);
    auto* company = new QLineEdit(current.company);
    company->setObjectName(QStringLiteral("companyEntry"));
    auto* address = new QLineEdit(current.address);
    address->setObjectName(QStringLiteral("addressEntry"));
    auto* logo = new QLineEdit(current.logo);
    logo->setObjectName(QStringLiteral("logoEntry"));
    logo->setPlaceholderText(QStringLiteral("PNG or JPEG, at most 10 MB and 4096 pixels a side"));
    auto* choose = new QPushButton(QStringLiteral("Choose…"));
    // The browser starts from the path already in the field, and cancelling leaves that path
    // alone. A path may also be typed; this dialog doesn't check that the file exists or fits the
    // limits in the placeholder.
    QObject::connect(choose, &QPushButton::clicked, &dialog, [&dialog, logo] {
        const QString file = QFileDialog::getOpenFileName(&dialog, QStringLiteral("Choose the logo"), logo->text(),
                                                          QStringLiteral("Images (*.png *.jpg *.jpeg)"));
        if (!file.isEmpty())
            logo->setText(file);
    });
    auto* logoRow = new QHBoxLayout;
    logoRow->addWidget(logo, 1);
    logoRow->addWidget(choose);
    form->addRow(QStringLiteral("Company name:"), company);
    form->addRow(QStringLiteral("Address line:"), address);
    form->addRow(QStringLiteral("Logo:"), logoRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // Comes after the last row, so the height hint covers the whole form.
    dialog.resize(520, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Surrounding blanks are cut off, so a field holding only spaces comes back empty. Accepting
    // with empty fields still returns a value, which differs from the nullopt of a cancel.
    return ReportSettings{company->text().trimmed(), address->text().trimmed(), logo->text().trimmed()};
}

} // namespace

// Connects each member to its function. A new question in Dialogs needs a line here, or its member
// stays unset in the running program.
Dialogs qtDialogs()
{
    Dialogs d;
    d.openTraceFile = askTraceFile;
    d.saveReportFile = askReportFile;
    d.saveTraceFile = askSaveTraceFile;
    d.chooseRecordTime = askRecordTime;
    d.chooseBatch = askBatch;
    d.chooseCableFolder = askCableFolder;
    d.saveCableFile = askCableFile;
    d.inform = showInformation;
    d.warn = showWarning;
    d.reportWritten = showReportWritten;
    d.confirm = askConfirmation;
    d.editReportSettings = askReportSettings;
    return d;
}

} // namespace app
