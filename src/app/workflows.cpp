#include "app/workflows.h"

#include "app/analysisPanel.h"
#include "app/traceView.h"
#include "app/windowState.h"
#include "batch/reportPage.h"
#include "form/traceForm.h"
#include "outfile/outputFile.h"
#include "plot/plot.h"
#include "sor/otdrRawData.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStringList>
#include <QTabWidget>

#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace app {
std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

namespace {

void showFormValues(const WindowParts& parts, const form::TraceFormValues& values)
{
#define TRACELUME_SHOW(name) parts.name##Entry->setText(values.name);
    TRACELUME_TRACE_ENTRY_TEXTS(TRACELUME_SHOW)
#undef TRACELUME_SHOW
    parts.recordTimeEntry->setText(values.recordTime);
}

void showPlot(const WindowParts& parts, const sor::SorResult& result, const QImage& image)
{
    // A plot that could not be drawn leaves the view empty rather than showing the
    // plot of an earlier trace beside this trace's values.
    if (image.isNull())
        parts.plotImage->clear();
    else
        parts.plotImage->setTrace(result.record, result.warnings, image);
}

void showWarnings(const WindowParts& parts, const std::vector<sor::Warning>& warnings)
{
    QStringList lines;
    for (const auto& w : warnings)
        lines << warningWords(w);
    parts.warningsLabel->setText(warnings.size() == 1
                                     ? QStringLiteral("1 warning while reading the trace")
                                     : QStringLiteral("%1 warnings while reading the trace").arg(warnings.size()));
    parts.warningsLabel->setToolTip(lines.join(QLatin1Char('\n')));
    parts.warningsLabel->setVisible(!warnings.empty());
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

bool openTraceFile(const WindowParts& parts, const Dialogs& dialogs, const QString& path)
{
    return openTraceFile(parts, dialogs, localPath(path));
}

bool openTraceFile(const WindowParts& parts, const Dialogs& dialogs, const std::string& path)
{
    sor::SorResult result = sor::ReadSorFile(path);
    sor::logWarnings(result.warnings);
    if (result.error) {
        dialogs.inform(parts.window, QLatin1String(kReadErrorTitle), QString::fromStdString(*result.error));
        return false;
    }
    const form::TraceFormValues values = form::formValuesFromTrace(result.record, chosenTextEncoding(parts));
    *parts.traceValues = values;
    showFormValues(parts, values);
    sor::OtdrRawData whole = result.record; // with its bytes, for "Save trace as…"

    if (parts.traceTexts != nullptr) {
        // Only the texts are kept; the trace's bytes and points are dropped as before.
        sor::dropFileBytes(result.record);
        sor::OtdrRawData texts = result.record;
        texts.DataPoints.clear();
        parts.traceTexts->record = std::move(texts);
        parts.traceTexts->shown = values;
    }
    showWarnings(parts, result.warnings);
    const plot::PlotResult plot = plot::drawPlot(result.record);
    if (plot.error)
        dialogs.inform(parts.window, QLatin1String(kPlotErrorTitle), QString::fromStdString(*plot.error));
    showPlot(parts, result, plot.image);
    parts.plotImage->analysisPanel()->setTrace(std::move(whole));
    *parts.eventRows = form::eventRowsFromTrace(result.record, chosenTextEncoding(parts));
    *parts.tracePath = path;
    parts.mainTabs->setCurrentIndex(kParametersTab);
    parts.generateButton->setEnabled(true);
    return true;
}

text::Encoding chosenTextEncoding(const WindowParts& parts)
{
    if (parts.textEncodingChoice == nullptr || parts.textEncodingChoice->checkedAction() == nullptr)
        return text::Encoding::Automatic;
    const QString name = parts.textEncodingChoice->checkedAction()->data().toString();
    return text::encodingFromName(name.toStdString()).value_or(text::Encoding::Automatic);
}

void rereadTraceTexts(const WindowParts& parts)
{
    if (parts.traceTexts == nullptr || !parts.traceTexts->record)
        return;
    const sor::OtdrRawData& record = *parts.traceTexts->record;
    form::TraceFormValues& shown = parts.traceTexts->shown;
    const form::TraceFormValues fresh = form::formValuesFromTrace(record, chosenTextEncoding(parts));
    // Every entry that still shows what the trace gave it takes the new text.
#define TRACELUME_REREAD(name)                                                                                         \
    if (parts.name##Entry->text() == shown.name)                                                                       \
        parts.name##Entry->setText(fresh.name);
    TRACELUME_TRACE_ENTRY_TEXTS(TRACELUME_REREAD)
#undef TRACELUME_REREAD
    shown = fresh;
    *parts.eventRows = form::eventRowsFromTrace(record, chosenTextEncoding(parts));
}

form::FormTexts formTexts(const WindowParts& parts)
{
    form::FormTexts t;
#define TRACELUME_COPY(name) t.name = parts.name##Entry->text();
    TRACELUME_FORM_ENTRY_TEXTS(TRACELUME_COPY)
#undef TRACELUME_COPY
    // Not entries: the trace's own values, as tracelume-cli report takes them.
#define TRACELUME_COPY(name) t.name = parts.traceValues->name;
    TRACELUME_TRACE_ONLY_TEXTS(TRACELUME_COPY)
#undef TRACELUME_COPY
    return t;
}

void generateReport(const WindowParts& parts, const Dialogs& dialogs)
{
    if (const auto path = dialogs.saveReportFile(parts.window)) {
        rememberFolderOf(kSaveFolderKey, *path);
        writeReport(parts, dialogs, *path);
    }
}

bool writeReport(const WindowParts& parts, const Dialogs& dialogs, const QString& path)
{
    const QString recordTimeText = parts.recordTimeEntry->text();
    const auto recordTime = form::parseRecordTime(recordTimeText);
    if (!recordTime) {
        dialogs.inform(parts.window, QLatin1String(kRecordTimeErrorTitle), recordTimeHelp(recordTimeText));
        return false;
    }
    // The report never replaces the trace it was made from, nor a device or FIFO.
    if (auto refused = outfile::checkOutput(localPath(path), {*parts.tracePath})) {
        dialogs.inform(parts.window, QLatin1String(kReportErrorTitle), QString::fromStdString(*refused));
        return false;
    }
    // The page as every report is built: the form's texts, the trace's events, the plot shown.
    const bool open = parts.traceTexts != nullptr && parts.traceTexts->record;
    sor::OtdrRawData record = open ? *parts.traceTexts->record : sor::OtdrRawData{};
    QImage shown = parts.plotImage->image();
    form::FormTexts texts = formTexts(parts);
    // The events the table shows: Tracelume's, or the instrument's as edited.
    const std::string note =
        parts.plotImage->analysisPanel()->showEventsIn(record, shown, texts, chosenTextEncoding(parts));
    const batch::PageResult built =
        batch::reportPage(record, texts, recordTimeText, chosenTextEncoding(parts), &shown, note);
    const auto error = built.error ? built.error : report::writeReportPage(localPath(path), *built.page);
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
    if (const auto typed = form::parseRecordTime(recordTimeEntry->text()))
        start = *typed;
    if (const auto chosen = dialogs.chooseRecordTime(window, start))
        recordTimeEntry->setText(form::formatRecordTime(*chosen));
}

QString readPreference(const char* key)
{
    const QVariant value = QSettings().value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

std::optional<QString> writePreference(const char* key, const QString& value)
{
    QSettings settings;
    settings.setValue(QLatin1String(key), value);
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return std::nullopt;
    // QSettings says only that it failed; the folder tells why.
    const QString file = settings.fileName();
    QString folder = QFileInfo(file).absolutePath();
    while (!folder.isEmpty() && !QFileInfo::exists(folder) && folder != QStringLiteral("/"))
        folder = QFileInfo(folder).absolutePath();
    QString reason = QStringLiteral("the file cannot be written");
    if (!QFileInfo(folder).isDir())
        reason = QStringLiteral("%1 is not a folder").arg(folder);
    else if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        reason = QString::fromLocal8Bit(std::strerror(errno));
    return QStringLiteral("%1: %2").arg(file, reason);
}

} // namespace app
