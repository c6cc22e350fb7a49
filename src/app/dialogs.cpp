#include "app/dialogs.h"

#include "app/batchDialog.h"
#include "app/recordTimePicker.h"
#include "app/settings.h"
#include "app/traceSave.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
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
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QStringLiteral("OTDR trace files .sor (%1)").arg(QLatin1String(kTraceFilePattern)));
    if (const QString folder = rememberedFolder(kOpenFolderKey); !folder.isEmpty())
        dialog.setDirectory(folder);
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
    dialog.selectFile(proposedName.isEmpty() ? QLatin1String(kDefaultReportName) : proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> askCableFolder(QWidget* parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("The cable's traces"));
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
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QDateTime> askRecordTime(QWidget* parent, const QDateTime& start)
{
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
    QPushButton* open = box.addButton(QStringLiteral("Open"), QMessageBox::AcceptRole);
    QPushButton* folder = box.addButton(QStringLiteral("Show in folder"), QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Close);
    box.exec();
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
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == accept;
}

} // namespace

void openWithDesktop(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString reportWrittenMessage(const QString& path)
{
    return QStringLiteral("The report has been successfully generated:\n%1").arg(QDir::toNativeSeparators(path));
}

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
    return d;
}

} // namespace app
