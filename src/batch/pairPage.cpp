/*
 * Turns a fibre's two opposite measurements, already read and paired, into one report page. The
 * paired events become table rows, whose numbers the plot's markers reuse. The ordinary report
 * page is then made from the A→B trace with the pair's plot, and the values it took from that
 * trace alone are replaced by the pair's. The replacing has to come last, as reportPage returns a
 * whole new page.
 */
#include "batch/pairPage.h"

#include "analysis/linkFigures.h"

#include <algorithm>
#include <cstdio>

namespace batch {

namespace {

using bidir::EventKind;

std::string kindWords(EventKind kind)
{
    switch (kind) {
    case EventKind::Launch:
        return "Launch";
    case EventKind::Reflective:
        return "Reflective";
    case EventKind::NonReflective:
        return "Non-reflective";
    case EventKind::Gainer:
        return "Gainer";
    case EventKind::End:
        return "End of fibre";
    }
    // Reached only by a value outside the enumerators; with no `default` above, a compiler can
    // warn when a kind is added without its words.
    return {};
}

// Where the events of each direction come from, when from the analysis.
std::string eventsNote(const bidir::LoadedPair& loaded, const analysis::EventChoice& choice)
{
    // Each direction is tested on its own and quotes the thresholds that hold for its trace, so
    // the note can cover both, one or neither; in the last case it is empty.
    std::string note;
    const std::pair<const char*, const sor::OtdrRawData*> sides[] = {{"A\u2192B: ", &loaded.fromA.record},
                                                                     {"B\u2192A: ", &loaded.fromB.record}};
    for (const auto& [direction, record] : sides)
        if (analysis::usesAnalysis(*record, choice))
            note += (note.empty() ? "" : " ") + std::string(direction) +
                    analysedEventsNote(analysis::thresholdsFor(*record, choice.thresholds));
    return note;
}

// The legend's text of the A→B trace: "A→B 1550 nm".
std::string directionName(const sor::OtdrRawData& record)
{
    std::string name = "A\u2192B";
    if (const auto nm = bidir::wavelength(record)) {
        char text[32];
        std::snprintf(text, sizeof text, " %.0f nm", *nm);
        name += text;
    }
    return name;
}

// The pair's plot: the A→B trace, the B→A trace turned around onto its distances in
// a second colour, and the pair's events marked and numbered as the table numbers them.
plot::PlotResult pairPlot(const bidir::LoadedPair& loaded, const report::PairSection& section, plot::PlotRange range)
{
    plot::PlotModel model = plot::buildPlotModel(loaded.fromA.record);
    model.traceName = directionName(loaded.fromA.record);
    // What B recorded past its end of fibre lies before end A: no fibre, left out.
    std::vector<std::pair<double, double>> turned = bidir::turnedSamples(loaded.fromB.record, loaded.pair);
    std::erase_if(turned, [](const auto& point) { return point.first < 0; });
    // Added before the markers, which span this trace's points too. The samples are moved, so
    // `turned` is spent after this.
    plot::addOverlay(model, "B\u2192A", std::move(turned), loaded.pair.fiberLengthAB);
    if (!model.trace.empty()) {
        // The markers span the levels of both traces.
        std::vector<plot::MarkedEvent> marked;
        for (const report::PairEventRow& row : section.events)
            marked.push_back({row.positionM, row.No});
        model.markers = plot::eventMarkers(marked, {&model.trace, &model.overlays.front().points});
    }
    plot::setPlotRange(model, range);
    return plot::drawPlot(model, kPagePlotDpi);
}

} // namespace

// The numbers are counted here and not taken from either trace, and judgePage later finds a row's
// result by them. The result starts empty, and a place is named only for events on a cord.
report::PairSection pairSection(const bidir::Result& pair)
{
    report::PairSection section;
    std::int64_t number = 0;
    for (const bidir::PairedEvent& e : pair.events) {
        const char* place = e.place == bidir::Place::LaunchCord    ? "launch cord"
                            : e.place == bidir::Place::ReceiveCord ? "receive cord"
                                                                   : "";
        section.events.push_back({++number, kindWords(e.kind), e.position, e.lossAB, e.lossBA, e.loss, e.reflectance,
                                  e.oneSided, e.kind == EventKind::End, std::nullopt, place});
    }
    section.warnings = pair.warnings;
    section.fiberLengthAB = pair.fiberLengthAB;
    section.fiberLengthBA = pair.fiberLengthBA;
    section.totalLossAB = pair.totalLossAB;
    section.totalLossBA = pair.totalLossBA;
    return section;
}

PageResult pairReportPage(const bidir::LoadedPair& loaded, const form::FormTexts& given,
                          const analysis::EventChoice& choice, const std::optional<QString>& recordTime,
                          text::Encoding encoding, plot::PlotRange range, const sor::Cords& cords)
{
    PageResult result;
    if (loaded.error) {
        result.error = loaded.error;
        return result;
    }
    const sor::OtdrRawData& fromA = loaded.fromA.record;
    const bidir::Result& pair = loaded.pair;
    report::PairSection section = pairSection(pair);

    form::FormTexts texts = textsForTrace(fromA, given, encoding);
    // With a span the link is the stretch between its bounds: a start at 150 m and an end at 5150
    // m give 5000.00. If the span's end is unknown the length stays blank; the pair's fibre length
    // is used only when there is no span at all.
    const std::optional<double> linkLength =
        pair.span ? (pair.span->end ? std::optional(*pair.span->end - pair.span->start) : std::nullopt)
                  : pair.fiberLength;
    texts.fiberLength = linkLength ? QString::asprintf("%.2f", *linkLength) : QString();
    texts.totalLoss = pair.totalLoss ? QString::asprintf("%.2f dB", *pair.totalLoss) : QString();

    plot::PlotResult plot = pairPlot(loaded, section, range);
    if (plot.error) {
        result.error = "Failed rendering graph: " + *plot.error;
        return result;
    }
    // The cords are not passed on: with them reportPage would set the span and length from the A→B
    // trace alone, while the pair's own are set here.
    result = reportPage(fromA, texts, recordTime, encoding, range, &plot.image, eventsNote(loaded, choice));
    if (result.page) {
        // The single trace's event rows give way to the pair's table.
        result.page->events.clear();
        result.page->pair = std::move(section);
        result.page->totalLossDb = pair.totalLoss;
        result.page->fiberLengthM = linkLength;
        result.page->lossMeasured = pair.lossMeasured && pair.totalLoss;
        // The fibre's attenuation seen from both ends: a backscatter step between two
        // fibres tilts each direction's slope the opposite way.
        const auto ab = analysis::measureLink(fromA, cords).attenuation;
        // Seen from B the receive cord comes first, so the cords change places. Attenuations of
        // 0.36 and 0.32 give 0.34; if only one direction has a figure, it stands alone.
        const auto ba = analysis::measureLink(loaded.fromB.record, {cords.receive, cords.launch}).attenuation;
        result.page->fiberAttenuation = ab && ba ? std::optional((*ab + *ba) / 2) : ab ? ab : ba;
        result.page->spanNote = pair.span ? spanNote(*pair.span, cords) : std::string();
        // Made again, as the map from reportPage was built before the pair's rows and figures were
        // on the page.
        result.page->linkMap = report::linkMap(*result.page);
        // The footer names both traces.
        result.page->footer.fileName += " / " + pageFooter(loaded.fromB.record, encoding).fileName;
    }
    return result;
}

} // namespace batch
