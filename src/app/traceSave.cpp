/*
 * Saves the open trace under a new name with the form's edits, and takes and puts back the form's
 * entries around a reopening. saveTraceAs gets a path from the dialog and hands it to writeTrace,
 * which checks the path, asks about a checksum mismatch, encodes the record with the result of
 * traceEdits and only then writes the bytes. The record comes from the analysis panel, the path,
 * warnings and given texts from the session. snapshotForm and restoreForm are a pair that share
 * one entry order.
 */
#include "app/traceSave.h"

#include "analysis/eventChoice.h"
#include "app/analysisPanel.h"
#include "app/settings.h"
#include "app/traceSession.h"
#include "app/traceView.h"
#include "outfile/outputFile.h"
#include "sor/traceText.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>
#include <QTabWidget>

#include <algorithm>

namespace app {
namespace {

// The edit of one text: set when the entry differs from what the trace gave it.
std::optional<std::string> changed(const QLineEdit* entry, const QString& fromTrace, bool keepWhenEmpty)
{
    // With a stored "Lab" and an emptied entry, keepWhenEmpty true gives nullopt and the stored
    // text stays; false gives an edit to "", which is how a location can be erased.
    const QString text = entry->text();
    if (text == fromTrace || (keepWhenEmpty && text.isEmpty()))
        return std::nullopt;
    return text.toStdString();
}

// Null when there is no plot image, so callers test the panel before they ask it for a trace.
const AnalysisPanel* panelOf(const WindowParts& parts)
{
    return parts.plotImage != nullptr ? parts.plotImage->analysisPanel() : nullptr;
}

// The reader found the stored checksum wrong: a save would write a valid one over
// the same data, and the damage would no longer show.
bool checksumDidNotMatch(const WindowParts& parts)
{
    const auto& warnings = parts.session->warnings();
    return std::any_of(warnings.begin(), warnings.end(),
                       [](const sor::Warning& w) { return w.kind == sor::WarningKind::ChecksumMismatch; });
}

} // namespace

// Without a panel or a trace the edits come back as constructed, with no change set.
sor::TraceEdits traceEdits(const WindowParts& parts)
{
    sor::TraceEdits edits;
    const AnalysisPanel* panel = panelOf(parts);
    if (panel == nullptr || !panel->hasTrace())
        return edits;
    const sor::OtdrRawData& record = *panel->record();
    // The stored bytes must be decoded in the page the user chose, or an untouched entry could
    // differ from the decoded text and count as an edit.
    const text::Encoding page = sor::traceCodePage(record, chosenTextEncoding(parts));
    edits.LocationA = changed(parts.locationStartEntry, parts.session->given().locationStart, false);
    edits.LocationB = changed(parts.locationEndEntry, parts.session->given().locationEnd, false);
    // The form's fibre number and remarks are the report's: they name the trace's own
    // fibre id and comment only when typed.
    edits.FiberID = changed(parts.fiberNoEntry, form::textFromBytes(record.GeneralParams.FiberID, page), true);
    edits.CableID = changed(parts.cableIdEntry, form::textFromBytes(record.GeneralParams.CableID, page), true);
    // Who tested is who measured: the form's tester becomes the trace's operator.
    edits.Operator = changed(parts.testerEntry, form::textFromBytes(record.GeneralParams.Operator, page), true);
    edits.Comment = changed(parts.remarksEntry, form::textFromBytes(record.GeneralParams.Comment, page), true);
    edits.Events = panel->eventsToSave();
    // For events from another source TotalLoss stays as constructed.
    if (panel->source() == EventSource::Tracelume)
        edits.TotalLoss = analysis::totalLossToStore(panel->totalLossToSave());
    return edits;
}

// Only the last suffix is dropped: "span.1.sor" becomes "span.1-edited.sor".
QString suggestedTraceName(const WindowParts& parts)
{
    const QFileInfo trace(QFile::decodeName(parts.session->path().c_str()));
    return trace.dir().filePath(QStringLiteral("%1-edited.%2").arg(trace.completeBaseName(), kTraceFileSuffix));
}

// A cancelled dialog and a failed write both give nullopt, so the caller can't tell them apart; a
// path comes back only after writeTrace has succeeded.
std::optional<QString> saveTraceAs(const WindowParts& parts, const Dialogs& dialogs)
{
    const AnalysisPanel* panel = panelOf(parts);
    if (panel == nullptr || !panel->hasTrace() || !dialogs.saveTraceFile)
        return std::nullopt;
    auto path = dialogs.saveTraceFile(parts.window, suggestedTraceName(parts));
    if (!path || !writeTrace(parts, dialogs, *path))
        return std::nullopt;
    return path;
}

bool writeTrace(const WindowParts& parts, const Dialogs& dialogs, const QString& path)
{
    const AnalysisPanel* panel = panelOf(parts);
    if (panel == nullptr || !panel->hasTrace())
        return false;
    // Returns false so that a failing step can report and leave in one statement.
    const auto fail = [&](const std::string& why) {
        dialogs.inform(parts.window, QLatin1String(kSaveTraceErrorTitle), QString::fromStdString(why));
        return false;
    };
    // The instrument's file stays as it was measured.
    if (auto refused = outfile::checkOutput(localPath(path), {parts.session->path()}))
        return fail(*refused);
    // Kept because it is used twice: for the question before writing and for the note in the
    // outcome.
    const bool damaged = checksumDidNotMatch(parts);
    // Without a confirm callback a damaged trace isn't written; declining ends here without a
    // further message.
    if (damaged &&
        (!dialogs.confirm || !dialogs.confirm(parts.window, QLatin1String(kSaveTraceTitle),
                                              QLatin1String(kChecksumMismatchQuestion), QStringLiteral("Save anyway"))))
        return false;
    const sor::OtdrRawData& record = *panel->record();
    const sor::WriteResult written =
        sor::writeSor(record, traceEdits(parts), sor::traceTextEncoder(record, chosenTextEncoding(parts)));
    // Checked before anything is written, so an encoding failure leaves the target path untouched.
    if (written.error)
        return fail(localPath(path) + ": " + *written.error);
    if (auto error = outfile::writeAtomically(localPath(path), written.bytes))
        return fail(*error);
    QStringList lines{QStringLiteral("The trace has been saved as %1").arg(path)};
    if (damaged)
        lines << QLatin1String(kChecksumMismatchNote);
    for (const std::string& note : written.notes)
        lines << QString::fromStdString(note);
    dialogs.inform(parts.window, QLatin1String(kSaveTraceTitle), lines.join(QLatin1Char('\n')));
    return true;
}

FormSnapshot snapshotForm(const WindowParts& parts)
{
    FormSnapshot s;
#define TRACELUME_TAKE(name) s.entries.push_back(parts.name##Entry->text());
    // The list macro fixes the order of the entries, and the record time follows last; restoreForm
    // reads them back by position, so both must change together.
    TRACELUME_FORM_ENTRY_TEXTS(TRACELUME_TAKE)
#undef TRACELUME_TAKE
    s.entries.push_back(parts.recordTimeEntry->text());
    s.tab = parts.mainTabs->currentIndex();
    return s;
}

void restoreForm(const WindowParts& parts, const FormSnapshot& snapshot)
{
    std::size_t i = 0;
    // A snapshot with too few entries yields empty texts instead of reading past the end: with two
    // stored, the third call returns "".
    const auto next = [&] { return i < snapshot.entries.size() ? snapshot.entries[i++] : QString(); };
#define TRACELUME_PUT(name) parts.name##Entry->setText(next());
    TRACELUME_FORM_ENTRY_TEXTS(TRACELUME_PUT)
#undef TRACELUME_PUT
    parts.recordTimeEntry->setText(next());
    parts.mainTabs->setCurrentIndex(snapshot.tab);
}

std::optional<QString> askSaveTraceFile(QWidget* parent, const QString& suggested)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("OTDR trace files .sor (%1)").arg(QLatin1String(kTraceFilePattern)));
    dialog.setDefaultSuffix(QLatin1String(kTraceFileSuffix));
    // The folder is set separately because selectFile below gets the bare file name.
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace app
