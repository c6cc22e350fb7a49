/*
 * Carries out the window's actions on a trace: opening it, keeping form and views in step with it,
 * and writing its report. openTraceFile reads a file into the TraceSession and fills the widgets
 * from there. applyFormIor, rereadTraceTexts and showVerdict then refresh what depends on the IOR,
 * the text encoding and the profile. writeReport checks the form and the output path before it
 * gathers texts, events and plot into a page. The functions hold no state of their own: it lives
 * in the session and widgets reached through WindowParts, and messages go through Dialogs.
 */
#include "app/workflows.h"

#include "app/analysisPanel.h"
#include "app/cordsRow.h"
#include "app/formMarks.h"
#include "app/plotRangeMenu.h"
#include "app/profileMenu.h"
#include "app/settings.h"
#include "app/traceSession.h"
#include "app/traceView.h"
#include "batch/pairPage.h"
#include "batch/reportPage.h"
#include "bidir/bidir.h"
#include "form/measurementFields.h"
#include "form/traceForm.h"
#include "outfile/outputFile.h"
#include "plot/plot.h"
#include "profile/verdict.h"
#include "sor/otdrRawData.h"
#include "sor/traceText.h"
#include "summary/pairSummary.h"
#include "summary/traceSummary.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>

#include <utility>

namespace app {
// encodeName gives the bytes the file system expects, which is the form the session stores paths
// in; proposedReportName turns them back with decodeName.
std::string localPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

namespace {

void showFormValues(const WindowParts& parts, const form::TraceFormValues& values)
{
// Expanded once per name in the list: for a name X, parts.XEntry takes values.X, so a name added
// there needs both members. The record time is set on its own below.
#define TRACELUME_SHOW(name) parts.name##Entry->setText(values.name);
    TRACELUME_WINDOW_TRACE_ENTRIES(TRACELUME_SHOW)
#undef TRACELUME_SHOW
    parts.recordTimeEntry->setText(values.recordTime);
}

// Ties a form entry to the rule that checks it and to the label used in messages. The entry
// belongs to the window.
struct MeasurementEntry {
    QLineEdit* entry;
    form::NumericField field;
    const char* name; // as the form labels it
};

// Used by measurementProblem and writeReport alike, so a value is judged by the same rule in both.
std::vector<MeasurementEntry> measurementEntries(const WindowParts& parts)
{
    return {{parts.wavelengthEntry, form::NumericField::Wavelength, "Wavelength (nm)"},
            {parts.iorEntry, form::NumericField::Ior, "IOR"},
            {parts.pulseWidthEntry, form::NumericField::PulseWidth, "Pulse width (ns)"}};
}

// The open trace drawn again as `record` says: the view, the report's image, the event rows.
void showTrace(const WindowParts& parts, const Dialogs* dialogs, const sor::OtdrRawData& record,
               const std::vector<sor::Warning>& warnings)
{
    // Drawn although the view has a plot of its own: the image is what setTrace keeps for the
    // report, and a null one tells that this record cannot be shown.
    const plot::PlotResult plot = plot::drawPlot(record);
    // applyFormIor passes no dialogs, so redrawing at another IOR does not raise a message.
    if (plot.error && dialogs != nullptr)
        dialogs->warn(parts.window, QLatin1String(kPlotErrorTitle), QString::fromStdString(*plot.error));
    // A plot that could not be drawn leaves the view empty rather than showing the
    // plot of an earlier trace beside this trace's values.
    if (plot.image.isNull())
        parts.plotImage->clear();
    else
        parts.plotImage->setTrace(record, warnings, plot.image);
    parts.session->setEventRows(form::eventRowsFromTrace(record, chosenTextEncoding(parts)));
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
    // Without warnings the text above reads "0 warnings", but the label is hidden.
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

// A file that cannot be read changes nothing: the trace opened before stays, with its form and
// views. After a successful read the session is filled first, because the steps that follow take
// their data from it.
bool openTraceFile(const WindowParts& parts, const Dialogs& dialogs, const std::string& path)
{
    sor::SorResult result = sor::ReadSorFile(path);
    // Logged before the error is looked at, so the warnings of a file that then fails are kept as
    // well.
    sor::logWarnings(result.warnings);
    if (result.error) {
        dialogs.warn(parts.window, QLatin1String(kReadErrorTitle), QString::fromStdString(*result.error));
        return false;
    }
    // The record keeps its file's bytes, for "Save trace as…".
    const form::TraceFormValues values = form::formValuesFromTrace(result.record, chosenTextEncoding(parts));
    TraceSession& session = *parts.session;
    // The record and the warnings are moved into the session here. That is why the form values are
    // worked out above, and why the lines below read from the session and not from result.
    session.open(path, std::move(result.record), std::move(result.warnings), values);
    showFormValues(parts, values);
    showWarnings(parts, session.warnings());
    showTraceInfo(parts, *session.stored(), chosenTextEncoding(parts));
    showTrace(parts, &dialogs, *session.shown(), session.warnings());
    // The panel works on the view's plot and event table, so it gets the session after showTrace
    // has filled them.
    parts.plotImage->analysisPanel()->setTrace(&session);
    // Whatever the user typed for the previous trace is not this one's: no mark stays.
    if (parts.marks != nullptr)
        parts.marks->resetAll();
    // A user who is still on the file tab is taken to the parameters; any other tab stays in
    // front.
    if (parts.mainTabs->currentIndex() == kFileTab)
        parts.mainTabs->setCurrentIndex(kParametersTab);
    parts.generateButton->setEnabled(true);
    // Comes last, since judging asks the analysis panel for its events.
    showVerdict(parts);
    return true;
}

void showVerdict(const WindowParts& parts)
{
    const std::optional<profile::Profile> chosen = chosenProfile(parts.profileChoice);
    // Without a profile or an open trace, a verdict shown earlier is taken down.
    if (!chosen || !parts.session->isOpen()) {
        parts.plotImage->setVerdict(std::nullopt);
        return;
    }
    // The trace as the report prints it: at the form's IOR, with the table's events.
    sor::OtdrRawData record = *parts.session->shown();
    // Replaces the events in the local copy, so the session's record stays as it is. When the
    // panel gives none, the record's own events are judged.
    if (auto shown = parts.plotImage->analysisPanel()->shownEvents(record))
        analysis::showEvents(record, std::move(*shown));
    parts.plotImage->setVerdict(
        profile::judge(summary::linkFacts(record, chosenTextEncoding(parts), chosenCords(parts)), *chosen),
        QString::fromStdString(batch::profileTitle(*chosen)));
}

sor::Cords chosenCords(const WindowParts& parts)
{
    return parts.cords != nullptr ? parts.cords->cords() : sor::Cords{};
}

// Falls back to Automatic at every step: no menu, nothing checked in it, or a name that is not
// known.
text::Encoding chosenTextEncoding(const WindowParts& parts)
{
    if (parts.textEncodingChoice == nullptr || parts.textEncodingChoice->checkedAction() == nullptr)
        return text::Encoding::Automatic;
    const QString name = parts.textEncodingChoice->checkedAction()->data().toString();
    return text::encodingFromName(name.toStdString()).value_or(text::Encoding::Automatic);
}

// Decodes the file's texts again with the chosen encoding, without reading the file or losing what
// the user typed.
void rereadTraceTexts(const WindowParts& parts)
{
    TraceSession& session = *parts.session;
    if (!session.isOpen())
        return;
    const sor::OtdrRawData& record = *session.stored(); // the file's texts and IOR
    const form::TraceFormValues& shown = session.shownTexts();
    form::TraceFormValues fresh = form::formValuesFromTrace(record, chosenTextEncoding(parts));
    fresh.fiberLength = shown.fiberLength; // a number, at the IOR the form shows
    // Every entry that still shows what the trace gave it takes the new text; the new
    // text is the file's value that a change by hand is measured against.
#define TRACELUME_REREAD(name)                                                                                         \
    if (parts.name##Entry->text() == shown.name)                                                                       \
        parts.name##Entry->setText(fresh.name);                                                                        \
    if (parts.marks != nullptr)                                                                                        \
        parts.marks->setOrigin(parts.name##Entry, fresh.name);
    // Entries are compared with the texts shown so far, so setShownTexts has to come after this;
    // otherwise no old text would be recognised as the trace's own.
    TRACELUME_WINDOW_TRACE_ENTRIES(TRACELUME_REREAD)
#undef TRACELUME_REREAD
    session.setShownTexts(fresh);
    // Taken from the shown record and not the stored one, so that the rows stay at the IOR the
    // form uses.
    session.setEventRows(form::eventRowsFromTrace(*session.shown(), chosenTextEncoding(parts)));
    showTraceInfo(parts, record, chosenTextEncoding(parts));
}

// Builds a line such as "Operator: N · Instrument: Maker Model SN 12, module M SN 34" and leaves
// out whatever is blank.
QString traceInfo(const sor::OtdrRawData& record, text::Encoding encoding)
{
    // Settled once for the whole record, so that all its texts are decoded alike.
    const text::Encoding codePage = sor::traceCodePage(record, encoding);
    // Trimmed, so a field padded with blanks counts as empty in the tests below.
    const auto text = [codePage](const std::string& bytes) { return form::textFromBytes(bytes, codePage).trimmed(); };
    const sor::SupParam& s = record.SupplierParams;
    QStringList instrument;
    for (const std::string* part : {&s.OTDRSupplier, &s.OTDRName})
        if (!text(*part).isEmpty())
            instrument << text(*part);
    if (!text(s.OTDRsn).isEmpty())
        instrument << QStringLiteral("SN %1").arg(text(s.OTDRsn));
    QStringList module;
    if (!text(s.OTDRModuleName).isEmpty())
        module << QStringLiteral("module %1").arg(text(s.OTDRModuleName));
    if (!text(s.OTDRModuleSN).isEmpty())
        module << QStringLiteral("SN %1").arg(text(s.OTDRModuleSN));
    QStringList parts;
    if (const QString name = text(record.GeneralParams.Operator); !name.isEmpty())
        parts << QStringLiteral("Operator: %1").arg(name);
    if (!instrument.isEmpty() || !module.isEmpty()) {
        QString line = QStringLiteral("Instrument: %1").arg(instrument.join(QLatin1Char(' ')));
        // The comma is dropped when only the module is known, which gives "Instrument: module M".
        if (!module.isEmpty())
            line += (instrument.isEmpty() ? QString() : QStringLiteral(", ")) + module.join(QLatin1Char(' '));
        parts << line;
    }
    return parts.join(QStringLiteral(" · "));
}

void showTraceInfo(const WindowParts& parts, const sor::OtdrRawData& record, text::Encoding encoding)
{
    if (parts.traceInfoLabel == nullptr)
        return;
    const QString info = traceInfo(record, encoding);
    parts.traceInfoLabel->setText(info);
    parts.traceInfoLabel->setVisible(!info.isEmpty());
}

void applyFormIor(const WindowParts& parts)
{
    TraceSession& session = *parts.session;
    if (!session.isOpen())
        return;
    const sor::OtdrRawData& stored = *session.stored();
    const double shownIor = session.shown()->FixedParams.IOR;
    const double wanted =
        form::numericFieldValue(form::NumericField::Ior, parts.iorEntry->text()).value_or(stored.FixedParams.IOR);
    // writeReport calls this for every report, so an unchanged IOR ends here without a redraw.
    if (wanted == shownIor)
        return;
    sor::OtdrRawData scaled = form::withGroupIndex(stored, wanted);
    if (scaled.FixedParams.IOR == shownIor)
        return; // a stored IOR that cannot be rescaled
    const form::TraceFormValues fresh = form::formValuesFromTrace(scaled, chosenTextEncoding(parts));
    // A length the user typed stays; one that still shows the last given text follows the IOR. The
    // origin below is moved in both cases, so the mark compares with the length at the new scale.
    if (parts.fiberLengthEntry->text() == session.shownTexts().fiberLength)
        parts.fiberLengthEntry->setText(fresh.fiberLength);
    if (parts.marks != nullptr)
        parts.marks->setOrigin(parts.fiberLengthEntry, fresh.fiberLength);
    // The other texts are carried over unchanged, since rereadTraceTexts compares the entries with
    // them.
    form::TraceFormValues shown = session.shownTexts();
    shown.fiberLength = fresh.fiberLength;
    session.setShownTexts(shown);
    session.setGivenScale(fresh.fiberLength, fresh.scanRange);
    // scaled is moved away here, so its texts had to be taken above; showTrace reads the record
    // back from the session.
    session.setShown(std::move(scaled));
    showTrace(parts, nullptr, *session.shown(), session.warnings());
    parts.plotImage->analysisPanel()->followGroupIndex();
    // Judged after the panel has followed the new scale, because the events come from there.
    showVerdict(parts);
}

// Returns nullopt for an entry without a problem and also for one that is not among the
// measurements.
std::optional<QString> measurementProblem(const WindowParts& parts, const QLineEdit* entry)
{
    for (const MeasurementEntry& m : measurementEntries(parts))
        if (m.entry == entry)
            return form::numericFieldProblem(m.field, entry->text());
    return std::nullopt;
}

// Cuts off the last suffix alone: "link.2024.sor" gives "link.2024.pdf".
QString proposedReportName(const WindowParts& parts)
{
    if (parts.session == nullptr || parts.session->path().empty())
        return QLatin1String(kDefaultReportName);
    return QFileInfo(QFile::decodeName(parts.session->path().c_str())).completeBaseName() + QStringLiteral(".pdf");
}

form::FormTexts formTexts(const WindowParts& parts)
{
    form::FormTexts t;
#define TRACELUME_COPY(name) t.name = parts.name##Entry->text();
    TRACELUME_FORM_ENTRY_TEXTS(TRACELUME_COPY)
#undef TRACELUME_COPY
    // Not entries: the trace's own values, as tracelume-cli report takes them.
#define TRACELUME_COPY(name) t.name = parts.session->given().name;
    TRACELUME_TRACE_ONLY_TEXTS(TRACELUME_COPY)
#undef TRACELUME_COPY
    return t;
}

// nullopt means that the report must stop, and the user has been told why by then. Having no logo
// set is no error: the header goes out with name and address.
std::optional<report::CompanyHeader> reportCompany(const WindowParts& parts, const Dialogs& dialogs)
{
    const ReportSettings stored = storedReportSettings();
    report::CompanyHeader company{stored.company.toStdString(), stored.address.toStdString(), {}};
    if (stored.logo.isEmpty())
        return company;
    report::LogoResult logo = report::loadLogo(localPath(stored.logo));
    if (logo.error) {
        dialogs.warn(
            parts.window, QLatin1String(kReportErrorTitle),
            QString::fromStdString(*logo.error) +
                QStringLiteral(". Choose another logo under File, Report settings; no report has been written."));
        return std::nullopt;
    }
    company.logo = std::move(logo.logo);
    return company;
}

// False covers three cases: no dialog to call, the dialog cancelled, and settings that could not
// be stored. The last one is reported to the user.
bool changeReportSettings(const WindowParts& parts, const Dialogs& dialogs)
{
    if (!dialogs.editReportSettings)
        return false;
    const auto chosen = dialogs.editReportSettings(parts.window, storedReportSettings());
    if (!chosen)
        return false;
    if (auto error = storeReportSettings(*chosen)) {
        dialogs.warn(parts.window, QStringLiteral("Report settings"), *error);
        return false;
    }
    return true;
}

bool generateReport(const WindowParts& parts, const Dialogs& dialogs)
{
    const auto path = dialogs.saveReportFile(parts.window, proposedReportName(parts));
    if (!path)
        return false;
    // Remembered before the writing, so the next dialog opens in this folder even if the report
    // fails.
    rememberFolderOf(kSaveFolderKey, *path);
    return writeReport(parts, dialogs, *path);
}

namespace {

// With the other end open, the page of the pair as the command line prints it: both
// files read again and paired with the events the table's choice gives each, the
// averaged table, the means, and the verdict on the averages.
batch::PageResult pairPage(const WindowParts& parts, const form::FormTexts& texts, const QString& recordTime,
                           plot::PlotRange range)
{
    // The same cords and event choice go into the pairing and into the page, so the printed table
    // and the means rest on the same events.
    const sor::Cords cords = chosenCords(parts);
    const analysis::EventChoice choice = pairChoice(parts);
    const bidir::LoadedPair loaded = bidir::loadPair(parts.session->path(), localPath(parts.plotImage->otherEndPath()),
                                                     choice, {std::nullopt, cords});
    if (loaded.error)
        return {std::nullopt, loaded.error};
    batch::PageResult built =
        batch::pairReportPage(loaded, texts, choice, recordTime, chosenTextEncoding(parts), range, cords);
    // A page that could not be built has nothing to judge. The pair is judged here on its own
    // facts, and writeReport skips its judging while the other end is shown.
    if (const auto chosen = chosenProfile(parts.profileChoice); built.page && chosen)
        batch::judgePage(*built.page, summary::pairFacts(loaded, chosenTextEncoding(parts)), *chosen);
    return built;
}

} // namespace

analysis::EventChoice pairChoice(const WindowParts& parts)
{
    // Each end's events as the table would show them: Tracelume's for both when the
    // table shows Tracelume's, else each trace's own (the analysis for one that stores none).
    const AnalysisPanel* panel = parts.plotImage->analysisPanel();
    const analysis::Thresholds t = panel->thresholds();
    analysis::EventChoice choice;
    choice.source =
        panel->source() == EventSource::Tracelume ? analysis::EventSource::Analysed : analysis::EventSource::Auto;
    // Filled by position, so the order here must be that of the fields in choice.thresholds.
    choice.thresholds = {t.spliceLoss, t.reflectance, t.endOfFiber};
    return choice;
}

// Nothing is written until the record time, the measurements, the output path and the company
// header have passed. Each refusal shows one message and returns false, so the user meets the
// problems one at a time.
bool writeReport(const WindowParts& parts, const Dialogs& dialogs, const QString& path)
{
    const QString recordTimeText = parts.recordTimeEntry->text();
    const auto recordTime = form::parseRecordTime(recordTimeText);
    if (!recordTime) {
        dialogs.warn(parts.window, QLatin1String(kRecordTimeErrorTitle), recordTimeHelp(recordTimeText));
        return false;
    }
    // A measurement printed on a customer's report is a number with its unit, never "abc nm".
    for (const MeasurementEntry& m : measurementEntries(parts)) {
        if (const auto problem = form::numericFieldProblem(m.field, m.entry->text())) {
            dialogs.warn(parts.window, QLatin1String(kInvalidValueTitle),
                         QStringLiteral("%1 \"%2\": %3. Correct it on the Parameters tab; no report has been written.")
                             .arg(QLatin1String(m.name), m.entry->text(), *problem));
            return false;
        }
    }
    // Has to run after the IOR entry has been checked, and before the record, the texts and the
    // plot are taken below, since it may replace all three.
    applyFormIor(parts); // the distances printed follow the IOR printed
    // The report never replaces the trace it was made from, nor a device or FIFO.
    std::vector<std::string> inputs{parts.session->path()};
    // A report on a pair is made from two files, and neither may be its target.
    if (parts.plotImage->showsOtherEnd())
        inputs.push_back(localPath(parts.plotImage->otherEndPath()));
    if (auto refused = outfile::checkOutput(localPath(path), inputs)) {
        dialogs.warn(parts.window, QLatin1String(kReportErrorTitle), QString::fromStdString(*refused));
        return false;
    }
    // The page as every report is built: the form's texts, the trace's events, the plot shown.
    // The plot as the command line prints it, from the trace the view holds, and the
    // events the table shows: Tracelume's, or the instrument's as edited.
    const plot::PlotRange range = chosenPlotRange(parts.plotRangeChoice);
    // A copy, so that the events put into it for printing do not reach the session. With no trace
    // open it is an empty record.
    sor::OtdrRawData record = parts.session->isOpen() ? *parts.session->shown() : sor::OtdrRawData{};
    form::FormTexts texts = formTexts(parts);
    QImage shown;
    if (!parts.plotImage->image().isNull()) { // a trace is shown, even one without samples
        // Also a copy: setting the printed range on it leaves the user's zoom on the screen alone.
        plot::PlotModel model = parts.plotImage->plot()->model();
        plot::setPlotRange(model, range);
        shown = plot::drawPlot(model, batch::kPagePlotDpi).image;
    }
    // Runs before the page is built and the trace is judged, so that both use the events the table
    // shows. The note it returns is printed with the page.
    const std::string note =
        parts.plotImage->analysisPanel()->showEventsIn(record, shown, texts, chosenTextEncoding(parts), range);
    const sor::Cords cords = chosenCords(parts);
    // For a pair, pairPage works from the two files, and the record, image and note prepared above
    // are not used.
    batch::PageResult built =
        parts.plotImage->showsOtherEnd()
            ? pairPage(parts, texts, recordTimeText, range)
            : batch::reportPage(record, texts, recordTimeText, chosenTextEncoding(parts), range, &shown, note, cords);
    if (const auto chosen = chosenProfile(parts.profileChoice);
        built.page && chosen && !parts.plotImage->showsOtherEnd())
        batch::judgePage(*built.page, summary::linkFacts(record, chosenTextEncoding(parts), cords), *chosen);
    // The header is loaded once there is a page to carry it; a logo that cannot be read stops the
    // report before the file is written.
    if (built.page) {
        const auto company = reportCompany(parts, dialogs);
        if (!company)
            return false;
        built.page->company = *company;
    }
    // A page that failed to build is not written, and its error takes the same way to the user as
    // a failed write.
    const auto error = built.error ? built.error : report::writeReportPage(localPath(path), *built.page);
    if (error) {
        dialogs.warn(parts.window, QLatin1String(kReportErrorTitle), QString::fromStdString(*error));
        return false;
    }
    dialogs.reportWritten(parts.window, QFileInfo(path).absoluteFilePath());
    return true;
}

void pickRecordTime(QWidget* window, QLineEdit* recordTimeEntry, const Dialogs& dialogs)
{
    // The dialog starts at the time already typed if that can be read, otherwise at the present.
    // Cancelling leaves the entry as it was.
    QDateTime start = QDateTime::currentDateTime();
    if (const auto typed = form::parseRecordTime(recordTimeEntry->text()))
        start = *typed;
    if (const auto chosen = dialogs.chooseRecordTime(window, start))
        recordTimeEntry->setText(form::formatRecordTime(*chosen));
}

} // namespace app
