// A trace's report page, the one road from a trace and the texts to the page that
// the single report, the batch, the window and the benchmarks all take.
#pragma once

#include "analysis/eventChoice.h"
#include "form/traceForm.h"
#include "plot/plot.h"
#include "profile/profile.h"
#include "profile/verdict.h"
#include "report/report.h"
#include "sor/linkEvents.h"
#include "sor/otdrRawData.h"
#include "text/codePage.h"

#include <QImage>
#include <QString>

#include <optional>
#include <string>

namespace batch {

// The texts a trace's report prints: the given ones (title, project, customer, ...)
// with the trace's own values in the fields that describe the trace. A given fibre
// number or cable id stays; without one the trace's fibre or cable id is printed, and without remarks
// the trace's comment.
form::FormTexts textsForTrace(const sor::OtdrRawData& record, form::FormTexts given, text::Encoding encoding);

// The page prints the plot's 1536 pixels over its 186 mm (210 pixels per inch). Laid out
// at three quarters of that, its 10-point tick labels print at 7.5 points and its
// 12-point axis titles at 9.
inline constexpr double kPagePlotDpi = plot::kPlotWidthPx / (186.0 / 25.4) * 0.75;

// The footer of the trace's pages: its file name, the instrument from the supplier
// parameters and the operator, texts read as `encoding` says.
report::PageFooter pageFooter(const sor::OtdrRawData& record, text::Encoding encoding);

// Puts the events chosen for the report into `record` in place of its own (see
// analysis::showEvents): the plot, the event list, the fibre length and the "Loss"
// box then all show them. Returns the note the report prints under its event list
// when they come from the analysis (with the thresholds used), "" otherwise.
std::string showChosenEvents(sor::OtdrRawData& record, const analysis::EventChoice& choice);

// "Events found by Tracelume's analysis of the trace (thresholds: splice loss
// 0.05 dB, reflectance -65.0 dB, end of fibre 3.0 dB)."
std::string analysedEventsNote(const analysis::Thresholds& thresholds);

// The trace's event rows (form::eventRowsFromTrace) with the events that follow the end
// of the fibre (sor::linkEvents) placed after the end: listed greyed, never judged.
// Ghosts keep their own word.
std::vector<report::EventRow> eventRows(const sor::OtdrRawData& record, text::Encoding encoding);

struct PageResult {
    std::optional<report::ReportPage> page;
    std::optional<std::string> error;
};

// The report page of `record` with `texts` as they are to be printed, its events, its
// footer, and its plot: `shownPlot` when given (the window's, drawn at kPagePlotDpi),
// otherwise drawn here over `range`. `recordTime` (record-time format) replaces the
// trace's own acquisition time. `eventsNote` is printed under the event list
// (showChosenEvents gives it).
PageResult reportPage(const sor::OtdrRawData& record, const form::FormTexts& texts,
                      const std::optional<QString>& recordTime, text::Encoding encoding,
                      plot::PlotRange range = plot::PlotRange::Fibre, const QImage* shownPlot = nullptr,
                      const std::string& eventsNote = {}, const sor::Cords& cords = {});

// The link on the page: its loss measured on the trace where the file holds none it can
// stand by (marked so, unless `texts` typed another), its fibre's attenuation, a stored
// ORL that cannot be a measurement marked, and with cords the events on them greyed,
// the link's length between them and a note of where it lies.
void putLink(report::ReportPage& page, const sor::OtdrRawData& record, const sor::Cords& cords);

// "The link runs from 300 m to 9,700 m (launch cord 300 m, receive cord 300 m); the
// cords' events are listed greyed and not judged.", with what could not be found; ""
// without cords.
std::string spanNote(const sor::SpanBounds& span, const sor::Cords& cords);

// The result of the event numbered `number` in the verdict, as a table's Result column
// prints it; nullopt for an event the verdict does not judge.
std::optional<report::EventResult> eventResult(const profile::TraceVerdict& verdict, std::int64_t number);

// The profile's name as a page prints it after "Profile: ": the standard it comes
// from ("ISO/IEC 11801-1"), else its own name ("ACME").
std::string profileTitle(const profile::Profile& chosen);

// Judges the page's trace against the profile (profile::judge on `facts`, with the
// bends found on its fibre across the wavelengths at hand) and gives the page its
// verdict box and each judged event its result. Returns the verdict, which the
// summary row of the trace takes, so that row and page agree.
profile::TraceVerdict judgePage(report::ReportPage& page, const profile::TraceFacts& facts,
                                const profile::Profile& chosen, const std::vector<profile::Bend>& bends = {});

// The same for the page of one fibre at several wavelengths: each trace judged on its own
// (`facts` and `bends` parallel, nullptr for a trace left out), the page's verdict box
// failing when any of them fails, each failure named with its wavelength (a bend, the
// same at every wavelength, once). Returns each trace's verdict for its summary row.
std::vector<std::optional<profile::TraceVerdict>> judgeGroupPage(report::ReportPage& page,
                                                                 const std::vector<const profile::TraceFacts*>& facts,
                                                                 const profile::Profile& chosen,
                                                                 const std::vector<std::vector<profile::Bend>>& bends);

} // namespace batch
