/*
 * Decides which traces from the two ends of a cable belong together, then turns a loaded pair into
 * a summary row and into the facts for its verdict. The caller loads each pair between those steps
 * and passes the same result to both functions. Each starts from what the A→B trace alone gives,
 * for its identity fields, and then replaces that trace's one-way figures with the averaged ones.
 * A figure newly added to the row or the facts therefore has to be replaced or cleared here too,
 * or it will show one direction only.
 */
#include "summary/pairSummary.h"

#include "sor/linkEvents.h"

#include <filesystem>

namespace summary {

PairList collectPairs(const std::vector<std::string>& fromA, const std::vector<std::string>& fromB, bool recursive)
{
    // Names unreadable at either end go into `unpaired` first, on both paths below, so the traces
    // without a partner follow them.
    PairList list;
    TraceList found[2] = {collectTraces(fromA, recursive), collectTraces(fromB, recursive)};
    for (const TraceList& side : found)
        list.unpaired.insert(list.unpaired.end(), side.unreadable.begin(), side.unreadable.end());
    // A trace given from each end is the pair, whatever the names.
    const auto isFile = [](const std::vector<std::string>& given) {
        // The error_code overload does not throw. A name that does not exist counts as a file
        // here, and collectTraces has already reported it as unreadable.
        std::error_code error;
        return given.size() == 1 && !std::filesystem::is_directory(given.front(), error);
    };
    if (isFile(fromA) && isFile(fromB)) {
        // One file name gives at most one trace. If one end's is missing, the loop reports the
        // other end's trace; if both are missing, it adds nothing more.
        if (found[0].files.size() == 1 && found[1].files.size() == 1)
            list.pairs.push_back({found[0].files.front(), found[1].files.front()});
        else
            for (const TraceList& side : found)
                for (const std::string& path : side.files)
                    list.unpaired.push_back({path, "the trace from the other end could not be read"});
        return list;
    }
    // Index 0 is end A and 1 is end B, as in `found`.
    std::vector<bidir::TraceId> ids[2];
    for (int side = 0; side < 2; ++side)
        // One trace at a time: only its id is kept.
        for (const std::string& path : found[side].files)
            ids[side].push_back(bidir::traceId(path, sor::ReadSorFile(path)));
    bidir::Pairing pairing = bidir::pairFolders(ids[0], ids[1]);
    list.pairs = std::move(pairing.pairs);
    for (bidir::Unpaired& u : pairing.unpaired)
        list.unpaired.push_back({std::move(u.path), std::move(u.reason)});
    return list;
}

SummaryRow summarizePair(const bidir::TracePair& traces, const bidir::LoadedPair& loaded, const Thresholds& thresholds,
                         text::Encoding encoding)
{
    // Empty thresholds, because limits must not be tested on one direction's values;
    // applyThresholds does it at the end on the averages.
    SummaryRow row = summarize(traces.fromA, loaded.fromA, {}, encoding, {analysis::EventSource::Stored, {}});
    row.otherEnd = traces.fromB;
    if (row.error)
        return row;
    if (loaded.error) {
        row.error = loaded.error;
        return row;
    }
    const bidir::Result& pair = loaded.pair;
    row.warnings = pair.warnings;
    row.fiberLength = pair.fiberLength;
    row.totalLoss = pair.totalLoss;
    // The pair's link: both directions' means (each direction's loss measured on its
    // trace where its file holds none).
    row.spanStart = pair.span ? pair.span->start : 0.0;
    // Without a span the link runs from 0 to the mean length. With a span from 1000 to 6000 m the
    // next line gives 5000 m, and an unset end leaves the length unset.
    row.spanEnd = pair.span ? pair.span->end : pair.fiberLength;
    row.linkLength = row.spanEnd ? std::optional(*row.spanEnd - *row.spanStart) : std::nullopt;
    row.linkLoss = pair.totalLoss;
    row.linkLossSource =
        pair.totalLoss ? std::optional(pair.lossMeasured ? analysis::LossSource::Trace : analysis::LossSource::Stored)
                       : std::nullopt;
    row.events = pair.events.size();
    // These hold the A→B trace's values. Left in place, a one-way maximum could beat every average
    // in the loop.
    row.worstSpliceLoss.reset();
    row.worstReflectance.reset();
    row.endReflectance.reset();
    for (const bidir::PairedEvent& e : pair.events) {
        if (e.kind == bidir::EventKind::End) {
            row.endReflectance = e.reflectance;
            continue;
        }
        if (e.kind == bidir::EventKind::Launch || e.place != bidir::Place::Link)
            continue;
        // Compared with their sign, so 0.05 dB is worse than -0.30 dB: a gain wins only while
        // nothing larger is found.
        if (e.loss && (!row.worstSpliceLoss || *e.loss > *row.worstSpliceLoss))
            row.worstSpliceLoss = e.loss;
        // Nearer to 0 dB is worse: -40 replaces -55. Implausible values are passed over.
        if (e.reflectance && sor::isPlausibleReflectance(*e.reflectance) &&
            (!row.worstReflectance || *e.reflectance > *row.worstReflectance))
            row.worstReflectance = e.reflectance;
    }
    // Must come last, since it sets the fail flags from the figures above.
    applyThresholds(row, thresholds);
    return row;
}

// Meant for a pair loaded without error; the caller checks `loaded.error` first.
profile::TraceFacts pairFacts(const bidir::LoadedPair& loaded, text::Encoding encoding)
{
    profile::TraceFacts facts = profile::traceFacts(loaded.fromA.record, encoding);
    const bidir::Result& pair = loaded.pair;
    // The events, the start and the end attenuation of the A→B trace describe one direction only.
    facts.events.clear();
    facts.start = 0;
    facts.endAttenuation.reset();
    for (std::size_t i = 0; i < pair.events.size(); ++i) {
        const bidir::PairedEvent& e = pair.events[i];
        if (e.kind == analysis::EventKind::Launch) {
            facts.start = e.position;
            continue;
        }
        if (e.kind == analysis::EventKind::End || e.place != bidir::Place::Link)
            continue;
        profile::LinkEvent event;
        // Skipped events still use up a number: with the launch at index 0, the first splice after
        // it is 2.
        event.number = static_cast<std::int64_t>(i) + 1; // the page's row
        event.position = e.position;
        event.reflective = e.kind == analysis::EventKind::Reflective;
        event.connector = event.reflective || e.spanConnector;
        // An event without an averaged loss is entered as 0 dB.
        event.loss = e.loss.value_or(0);
        // No reflection reaches 0 dB: such a stored value is left out, as for one trace.
        if (e.reflectance && *e.reflectance < 0)
            event.reflectance = e.reflectance;
        facts.events.push_back(event);
    }
    facts.end = pair.fiberLength;
    facts.length = pair.fiberLength;
    // Replaces the start taken from the launch event and the end set just above, so this has to
    // follow both.
    if (pair.span) {
        // With cords the link lies between them, its sections too.
        facts.start = pair.span->start;
        facts.end = pair.span->end;
        facts.length = pair.span->end ? std::optional(*pair.span->end - pair.span->start) : std::nullopt;
    }
    facts.totalLoss = pair.totalLoss;
    return facts;
}

} // namespace summary
