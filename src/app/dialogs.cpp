#include "app/dialogs.h"

#include "app/batchDialog.h"
#include "app/recordTimePicker.h"
#include "app/traceSave.h"
#include "app/windowState.h"

#include <QFileDialog>
#include <QMessageBox>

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

std::optional<QString> askReportFile(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF documents (%1)").arg(QLatin1String(kReportFilePattern)));
    dialog.setDefaultSuffix(QStringLiteral("pdf")); // a name typed without ".pdf" still gets it
    if (const QString folder = rememberedFolder(kSaveFolderKey); !folder.isEmpty())
        dialog.setDirectory(folder);
    dialog.selectFile(QLatin1String(kDefaultReportName));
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

} // namespace

Dialogs qtDialogs()
{
    Dialogs d;
    d.openTraceFile = askTraceFile;
    d.saveReportFile = askReportFile;
    d.saveTraceFile = askSaveTraceFile;
    d.chooseRecordTime = askRecordTime;
    d.chooseBatch = askBatch;
    d.inform = showInformation;
    return d;
}

} // namespace app
