#include "workflows.h"

#include "imageView.h"
#include "otdrRawData.h"
#include "plot.h"
#include "traceForm.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>

namespace app {
namespace {

std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

void showFormValues(const WindowParts& parts, const TraceFormValues& values)
{
    parts.wavelengthEntry->setText(values.wavelength);
    parts.iorEntry->setText(values.ior);
    parts.pulseWidthEntry->setText(values.pulseWidth);
    parts.fiberTypeEntry->setText(values.fiberType);
    parts.locationStartEntry->setText(values.locationStart);
    parts.locationEndEntry->setText(values.locationEnd);
    parts.fiberLengthEntry->setText(values.fiberLength);
    parts.recordTimeEntry->setText(values.recordTime);
}

void showPlot(const WindowParts& parts, const QByteArray& png)
{
    // renderPlot has already told the user when it gave no PNG; the view is then left
    // empty rather than showing the plot of an earlier trace beside this trace's values.
    QImage image;
    if (!png.isEmpty())
        image.loadFromData(png, "PNG");
    parts.plotImage->setImage(image);
    if (!image.isNull())
        parts.plotImage->resize(image.size());
}

QString recordTimeHelp(const QString& text)
{
    // The expected form stands on a line of its own, so that it never wraps.
    return QStringLiteral("The record time \"%1\" is not in the expected form:\n\n"
                          "YYYY/MM/DD HH:MM   (for example 2024/03/18 14:05)\n\n"
                          "Correct the \"Record time\" field on the Parameters tab, or choose "
                          "the time with the button at its right end. No report has been written.")
        .arg(text);
}

} // namespace

void openTrace(const WindowParts& parts, const Dialogs& dialogs)
{
    if (const auto path = dialogs.openTraceFile(parts.window))
        openTraceFile(parts, dialogs, *path);
}

bool openTraceFile(const WindowParts& parts, const Dialogs& dialogs, const QString& path)
{
    const sor::SorResult result = sor::ReadSorFile(localPath(path));
    if (result.error) {
        dialogs.inform(parts.window, QLatin1String(kReadErrorTitle), QString::fromStdString(*result.error));
        return false;
    }
    showFormValues(parts, formValuesFromTrace(result.record));
    const ErrorReporter reporter = [&dialogs, window = parts.window](const QString& title, const QString& message) {
        dialogs.inform(window, title, message);
    };
    showPlot(parts, renderPlot(result.record, reporter));
    *parts.eventRows = eventRowsFromTrace(result.record);
    parts.mainTabs->setCurrentIndex(kParametersTab);
    parts.generateButton->setEnabled(true);
    return true;
}

void generateReport(const WindowParts& parts, const Dialogs& dialogs)
{
    if (const auto path = dialogs.saveReportFile(parts.window))
        writeReport(parts, dialogs, *path);
}

bool writeReport(const WindowParts& parts, const Dialogs& dialogs, const QString& path)
{
    const QString recordTimeText = parts.recordTimeEntry->text();
    const auto recordTime = parseRecordTime(recordTimeText);
    if (!recordTime) {
        dialogs.inform(parts.window, QLatin1String(kRecordTimeErrorTitle), recordTimeHelp(recordTimeText));
        return false;
    }
    const auto text = [](const QLineEdit* entry) { return entry->text().toStdString(); };
    const auto error = pdf::RenderPDF(localPath(path), text(parts.titleEntry), text(parts.wavelengthEntry),
        text(parts.pulseWidthEntry), parts.plotImage->image(), text(parts.fiberTypeEntry),
        text(parts.locationStartEntry), text(parts.locationEndEntry), text(parts.projectEntry),
        text(parts.customerEntry), text(parts.remarksEntry), text(parts.iorEntry), text(parts.testerEntry),
        text(parts.contactEntry), text(parts.fiberNoEntry), *parts.eventRows, text(parts.fiberLengthEntry),
        *recordTime);
    if (error) {
        dialogs.inform(parts.window, QLatin1String(kReportErrorTitle), QString::fromStdString(*error));
        return false;
    }
    dialogs.inform(parts.window, QLatin1String(kReportTitle), QLatin1String(kReportDoneMessage));
    return true;
}

void pickRecordTime(QWidget* window, QLineEdit* recordTimeEntry, const Dialogs& dialogs)
{
    QDateTime start = QDateTime::currentDateTime();
    if (const auto typed = parseRecordTime(recordTimeEntry->text()))
        start = *typed;
    if (const auto chosen = dialogs.chooseRecordTime(window, start))
        recordTimeEntry->setText(formatRecordTime(*chosen));
}

QString readPreference(const char* key)
{
    const QVariant value = QSettings().value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void writePreference(const char* key, const QString& value)
{
    QSettings settings;
    settings.setValue(QLatin1String(key), value);
    settings.sync();
}

} // namespace app
