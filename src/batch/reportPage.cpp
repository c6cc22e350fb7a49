/*
 * Builds the report page of one trace and, as a separate step, writes a profile's judgement onto a
 * finished page, be it of one trace, a group or a pair. Building checks the record time, draws or
 * takes over the plot, fills the page from the record and then works out the link's figures and
 * the cords' events. Judging ties results to rows by event number, so the rows must carry the
 * numbers the facts use. The link map is made from the page as it stands, so both steps make it
 * last.
 */
#include "batch/reportPage.h"

#include "analysis/linkFigures.h"
#include "sor/fiberEnd.h"
#include "sor/linkEvents.h"
#include "sor/traceText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace batch {

// Typed fibre and cable ids win over the trace's. They are kept aside first, as applying the
// trace's values may replace them; one left empty takes what the trace gave.
form::FormTexts textsForTrace(const sor::OtdrRawData& record, form::FormTexts given, text::Encoding encoding)
{
    const QString typedFiberNo = given.fiberNo;
    const QString typedCableId = given.cableId;
    const form::TraceFormValues values = form::formValuesFromTrace(record, encoding);
    form::applyTraceValues(given, values);
    if (!typedFiberNo.isEmpty())
        given.fiberNo = typedFiberNo;
    if (!typedCableId.isEmpty())
        given.cableId = typedCableId;
    // Remarks not given are the trace's own comment, as the window shows them.
    if (given.remarks.isEmpty())
        given.remarks = values.remarks;
    return given;
}

report::PageFooter pageFooter(const sor::OtdrRawData& record, text::Encoding encoding)
{
    // The file's texts are bytes in a code page, settled once for the trace and used for each
    // footer field; they come out trimmed and as UTF-8.
    const text::Encoding codePage = sor::traceCodePage(record, encoding);
    const auto text = [codePage](const std::string& bytes) {
        return form::textFromBytes(bytes, codePage).trimmed().toStdString();
    };
    const sor::SupParam& s = record.SupplierParams;
    report::PageFooter footer;
    footer.fileName = text(std::filesystem::path(record.FileName).filename().string());
    footer.instrument = report::instrumentText(text(s.OTDRSupplier), text(s.OTDRName), text(s.OTDRsn),
                                               text(s.OTDRModuleName), text(s.OTDRModuleSN));
    footer.operatorName = text(record.GeneralParams.Operator);
    return footer;
}

std::vector<report::EventRow> eventRows(const sor::OtdrRawData& record, text::Encoding encoding)
{
    std::vector<report::EventRow> rows = form::eventRowsFromTrace(record, encoding);
    const sor::LinkEvents parts = sor::linkEvents(record);
    // The link ends at the first event that ends it (the end of the fibre, or where the
    // range ran out); what lies beyond is no part of the fibre.
    std::optional<double> linkEnd;
    // The nearest end wins whatever the order of the events: ends at 5000 and 7200 m give 5000.
    // Places that are not finite are passed over, since a NaN taken first would never give way to
    // a real one.
    for (const sor::OTDREvent* e : parts.uncounted)
        if ((sor::isEndOfFiber(*e) || sor::isOutOfRange(e->EventType)) && std::isfinite(e->EventLocM) &&
            (!linkEnd || e->EventLocM < *linkEnd))
            linkEnd = e->EventLocM;
    if (!linkEnd)
        return rows;
    // Only events strictly beyond the end are marked, so the end event keeps its place: with the
    // end at 5000 m, one at 6100 m is marked. Ghosts are left as they are.
    for (const sor::OTDREvent* e : parts.uncounted) {
        if (sor::isGhost(*e) || !std::isfinite(e->EventLocM) || e->EventLocM <= *linkEnd)
            continue;
        for (report::EventRow& row : rows)
            if (row.No == e->EventNumber)
                row.Place = report::RowPlace::AfterEnd;
    }
    return rows;
}

std::string analysedEventsNote(const analysis::Thresholds& thresholds)
{
    // A longer wording may need a larger buffer, as snprintf cuts the text at its size.
    char text[256];
    std::snprintf(text, sizeof text,
                  "Events found by Tracelume's analysis of the trace (thresholds: splice loss %.2f dB, reflectance "
                  "%.1f dB, end of fibre %.1f dB).",
                  thresholds.spliceLoss, thresholds.reflectance, thresholds.endOfFiber);
    return text;
}

// Changes the record itself, so it has to run before rows, plot or page are taken from it. The
// note is written before `shown` is moved away, and is empty when no analysis thresholds come with
// the events.
std::string showChosenEvents(sor::OtdrRawData& record, const analysis::EventChoice& choice)
{
    analysis::ShownEvents shown = analysis::shownEvents(record, choice);
    std::string note = shown.analysedWith ? analysedEventsNote(*shown.analysedWith) : std::string();
    analysis::showEvents(record, std::move(shown));
    return note;
}

// Tells where the link was cut from its cords; empty without cords. A cord of length 0 is not
// named, and a bound that no event confirms is said to rest on the distance alone.
std::string spanNote(const sor::SpanBounds& span, const sor::Cords& cords)
{
    if (!cords.any())
        return {};
    std::string cordsText;
    if (cords.launch > 0)
        cordsText = "launch cord " + profile::metresText(cords.launch);
    if (cords.receive > 0)
        cordsText +=
            (cordsText.empty() ? "" : ", ") + std::string("receive cord ") + profile::metresText(cords.receive);
    std::string note = "The link runs from " + profile::metresText(span.start);
    note += span.end ? " to " + profile::metresText(*span.end) : std::string(" to the end of the fibre");
    note += " (" + cordsText + "); the cords' events are listed greyed and not judged.";
    if (!span.startFound)
        note += " No event lies near the launch cord's end: the link starts at that distance.";
    if (!span.endFound)
        note += " No event lies near the receive cord's start: the link ends at that distance.";
    return note;
}

// Works on a page that already holds the record's rows and the form's texts. Loss, attenuation and
// the ORL mark are dealt with on any page; length, span note and the cords' places only when a
// cord is given.
void putLink(report::ReportPage& page, const sor::OtdrRawData& record, const sor::Cords& cords)
{
    const analysis::LinkFigures figures = analysis::measureLink(record, cords);
    // A stored loss that is not finite counts as none.
    const std::optional<double> stored =
        record.TotalLoss && std::isfinite(*record.TotalLoss) ? record.TotalLoss : std::nullopt;
    const analysis::LinkLoss loss = analysis::linkLoss(stored, figures, cords);
    // A typed loss is told by comparing texts: a stored 3.214 gives "3.21 dB", so that text on the
    // page counts as the trace's own and "3.50 dB" as typed.
    const QString storedText = stored ? QString::asprintf("%.2f dB", *stored) : QString();
    // A loss typed in the form stays; the trace's own, or none, gives way to the measured one.
    const bool typed = !page.texts.totalLoss.empty() && page.texts.totalLoss != storedText.toStdString();
    if (loss.source == analysis::LossSource::Trace && loss.value && !typed) {
        page.texts.totalLoss = QString::asprintf("%.2f dB", *loss.value).toStdString();
        page.lossMeasured = true;
    }
    if (!typed)
        page.totalLossDb = loss.value;
    page.fiberAttenuation = figures.attenuation;
    // The mark concerns a printed value, so it needs an ORL text on the page as well as an
    // implausible figure in the trace.
    page.orlImplausible = record.ORL && !profile::isPlausibleOrl(*record.ORL) && !page.texts.orl.empty();
    if (!cords.any())
        return;
    if (figures.length) {
        page.texts.fiberLength = QString::asprintf("%.2f", *figures.length).toStdString();
        page.fiberLengthM = figures.length;
    }
    page.spanNote = spanNote(figures.span, cords);
    const sor::LinkEvents parts = sor::linkEvents(record, cords);
    for (report::EventRow& row : page.events) {
        const auto on = [&](const std::vector<const sor::OTDREvent*>& cord) {
            return std::any_of(cord.begin(), cord.end(),
                               [&](const sor::OTDREvent* e) { return e->EventNumber == row.No; });
        };
        // The launch event belongs to a cord only if there is a launch cord. A place set here
        // replaces the one from eventRows, and the launch cord is tested before the receive cord.
        if (on(parts.launchCord) || (parts.launch && parts.launch->EventNumber == row.No && cords.launch > 0))
            row.Place = report::RowPlace::LaunchCord;
        else if (on(parts.receiveCord))
            row.Place = report::RowPlace::ReceiveCord;
    }
}

PageResult reportPage(const sor::OtdrRawData& record, const form::FormTexts& texts,
                      const std::optional<QString>& recordTime, text::Encoding encoding, plot::PlotRange range,
                      const QImage* shownPlot, const std::string& eventsNote, const sor::Cords& cords)
{
    PageResult result;
    // A given time is used as it is: if it cannot be parsed, the page is refused and the trace's
    // own time is not tried. This comes before the plot, so a refusal costs no drawing.
    const QString timeText = recordTime ? *recordTime : form::traceRecordTime(record);
    const auto time = form::parseRecordTime(timeText);
    if (!time) {
        result.error = recordTime
                           ? "the record time \"" + recordTime->toStdString() + "\" is not in the form YYYY/MM/DD HH:MM"
                           : std::string("the trace has no record time");
        return result;
    }
    QImage drawn;
    // Group and pair pages hand in their overlaid plot. `drawn` is declared outside the block
    // because it is encoded further down.
    if (shownPlot == nullptr) {
        plot::PlotResult plot = plot::drawPlot(record, plot::DistanceUnit::Auto, range, kPagePlotDpi);
        if (plot.error) {
            result.error = "Failed rendering graph: " + *plot.error;
            return result;
        }
        drawn = std::move(plot.image);
    }
    // The values are given by position, so they must keep the order of the struct's fields. Loss
    // and length are the record's own at first; putLink may replace them.
    result.page = report::ReportPage{form::reportTexts(texts),
                                     report::encodeForPage(shownPlot != nullptr ? *shownPlot : drawn),
                                     eventRows(record, encoding),
                                     *time,
                                     pageFooter(record, encoding),
                                     eventsNote,
                                     {},
                                     {},
                                     std::nullopt,
                                     record.TotalLoss,
                                     sor::fiberEndMetres(record)};
    result.page->reportDate = QDate::currentDate();
    // Goes before the link map, since it changes the rows' places and the link's figures.
    putLink(*result.page, record, cords);
    result.page->linkMap = report::linkMap(*result.page);
    return result;
}

// One event's judgement in the form a row shows; nullopt when the verdict holds no event of that
// number, so the row stays without a result.
std::optional<report::EventResult> eventResult(const profile::TraceVerdict& verdict, std::int64_t number)
{
    for (const profile::EventVerdict& judged : verdict.events) {
        if (judged.number != number)
            continue;
        report::EventResult result;
        result.pass = judged.pass;
        for (const profile::Check& check : judged.checks) {
            if (check.pass)
                continue;
            // A failed check on anything but reflectance shows at the loss.
            if (check.quantity == profile::Quantity::Reflectance)
                result.reflectanceFails = true;
            else
                result.lossFails = true;
        }
        // A bend shows in the loss that grew with the wavelength.
        if (judged.bend && verdict.bendsFail)
            result.lossFails = true;
        // Set even when bends do not fail the trace; the bend is then marked without failing the
        // loss.
        result.bend = judged.bend;
        return result;
    }
    return std::nullopt;
}

namespace {

// Folds one wavelength's result into the row's. A fail cannot be undone by a later pass, and the
// flags only gather: a pass at 1310 nm and a failed loss at 1550 nm leave the row failed with its
// loss marked.
void addResult(std::optional<report::EventResult>& into, const report::EventResult& judged)
{
    report::EventResult merged = into.value_or(report::EventResult{});
    merged.pass = merged.pass && judged.pass;
    merged.lossFails = merged.lossFails || judged.lossFails;
    merged.reflectanceFails = merged.reflectanceFails || judged.reflectanceFails;
    merged.bend = merged.bend || judged.bend;
    into = merged;
}

// Each row's result over its wavelengths: failed where any of them fails.
void markGroupResults(report::GroupTable& table, const std::vector<const profile::TraceFacts*>& facts,
                      const std::vector<std::optional<profile::TraceVerdict>>& verdicts)
{
    for (report::GroupRow& row : table.rows) {
        // Cleared first, so that judging again does not mix in an earlier profile's results.
        row.Result.reset();
        for (std::size_t c = 0; c < row.numbers.size() && c < table.wavelengths.size(); ++c) {
            // 0 is what a cell holds when its wavelength has no event in this row.
            if (row.numbers[c] == 0)
                continue;
            // The facts need not be in the order of the columns, so they are found by wavelength.
            // The verdict is tested first, as it is empty where the facts' pointer is null.
            for (std::size_t i = 0; i < facts.size(); ++i) {
                if (!verdicts[i] || facts[i]->wavelength != table.wavelengths[c])
                    continue;
                if (const auto judged = eventResult(*verdicts[i], row.numbers[c]))
                    addResult(row.Result, *judged);
            }
        }
    }
}

} // namespace

std::string profileTitle(const profile::Profile& chosen)
{
    return chosen.standard.empty() ? chosen.name : chosen.standard;
}

namespace {

// An event's result as its row shows it: its failed values, a bend.
} // namespace

// The result goes to the page's verdict, to the rows and into the link map, and is returned as
// well. Rows are assigned anew, so an event that was not judged loses any earlier result.
profile::TraceVerdict judgePage(report::ReportPage& page, const profile::TraceFacts& facts,
                                const profile::Profile& chosen, const std::vector<profile::Bend>& bends)
{
    profile::TraceVerdict verdict = profile::judge(facts, chosen, bends);
    page.verdict = report::PageVerdict{verdict.pass, verdict.reason(), profileTitle(chosen),
                                       verdict.unjudged ? std::vector<std::string>{} : verdict.failures()};
    for (report::EventRow& row : page.events)
        row.Result = eventResult(verdict, row.No);
    // A pair's rows are numbered as its facts number their events.
    if (page.pair)
        for (report::PairEventRow& row : page.pair->events)
            row.result = eventResult(verdict, row.No);
    // Made again after the rows have their results, and only where the page had a map before.
    if (page.linkMap)
        page.linkMap = report::linkMap(page);
    return verdict;
}

namespace {

// Each row's worst result across the wavelengths: failed at any, else passed at any.

} // namespace

std::vector<std::optional<profile::TraceVerdict>> judgeGroupPage(report::ReportPage& page,
                                                                 const std::vector<const profile::TraceFacts*>& facts,
                                                                 const profile::Profile& chosen,
                                                                 const std::vector<std::vector<profile::Bend>>& bends)
{
    // Shares its index with `facts`; a null entry leaves an empty verdict in its place, so the
    // caller can still match the two.
    std::vector<std::optional<profile::TraceVerdict>> verdicts(facts.size());
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        if (facts[i] == nullptr)
            continue;
        // A `bends` list shorter than the facts means no bends for the rest.
        verdicts[i] = profile::judge(*facts[i], chosen, i < bends.size() ? bends[i] : std::vector<profile::Bend>{});
        const std::string at = facts[i]->wavelength ? std::to_string(*facts[i]->wavelength) + " nm: " : "";
        for (const std::string& failure : verdicts[i]->failures()) {
            // A bend names both wavelengths already, and is the same seen from each.
            const std::string named = failure.starts_with("macrobend") ? failure : at + failure;
            // Searched and not sorted, so the failures stay in the order they were found. The
            // prefix, such as "1550 nm: ", keeps the same failure at two wavelengths as two
            // entries.
            if (std::find(failures.begin(), failures.end(), named) == failures.end())
                failures.push_back(named);
        }
    }
    std::string reason = "PASS";
    // Two failures a and b read "FAIL: a; b".
    if (!failures.empty()) {
        reason = "FAIL: " + failures.front();
        for (std::size_t i = 1; i < failures.size(); ++i)
            reason += "; " + failures[i];
    }
    page.verdict = report::PageVerdict{failures.empty(), reason, profileTitle(chosen), failures};
    if (page.group)
        markGroupResults(*page.group, facts, verdicts);
    if (page.linkMap)
        page.linkMap = report::linkMap(page);
    return verdicts;
}

} // namespace batch
