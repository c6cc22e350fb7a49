/*
 * Runs a whole summary, from the names given to the judged rows, either per trace or per pair when
 * a second end is named. Both paths put the unreadable names first, load one item at a time, and
 * keep only its row and its small facts. `rows` and `facts` grow in step, because judgeRows
 * matches them by index once all are loaded.
 */
#include "summary/summaryRun.h"

#include "bidir/bidir.h"
#include "summary/loadTrace.h"
#include "summary/pairSummary.h"
#include "summary/profileRows.h"

namespace summary {

namespace {

void tell(const FailureSink& failed, const std::string& path, const std::string& reason)
{
    // Calling an empty std::function throws, and the sink is optional.
    if (failed)
        failed(path, reason);
}

// One row per pair of traces from the two ends, the unpaired ones failed with the reason.
std::vector<SummaryRow> pairRows(const SummaryRequest& request, const FailureSink& failed)
{
    const PairList list = collectPairs(request.files, {request.otherEnd}, request.recursive);
    std::vector<SummaryRow> rows;
    for (const auto& name : list.unpaired) {
        tell(failed, name.path, name.reason);
        rows.push_back(unreadableRow(name));
    }
    // A pair is judged on its averages.
    std::vector<std::optional<profile::TraceFacts>> facts(rows.size());
    // `facts` already has an empty entry for each unpaired row, so both vectors have the same
    // length here.
    for (std::size_t i = 0; i < list.pairs.size(); ++i) {
        const bidir::TracePair& traces = list.pairs[i];
        const bidir::LoadedPair loaded =
            bidir::loadPair(traces.fromA, traces.fromB, request.events, {request.matchTolerance, request.cords});
        SummaryRow row = summarizePair(traces, loaded, request.limits, request.encoding);
        // Numbers count pairs, not rows: after two unpaired names and with a first number of 10,
        // the third row is fibre 10. A failed pair uses up its number.
        if (request.firstFiberNo)
            row.fiberNo = std::to_string(*request.firstFiberNo + static_cast<long long>(i));
        if (row.error)
            tell(failed, traces.fromA, *row.error);
        rows.push_back(std::move(row));
        // A pair that failed has no averages to judge, but still needs its empty entry.
        facts.push_back(loaded.error ? std::nullopt : std::optional(pairFacts(loaded, request.encoding)));
    }
    judgeRows(rows, facts, request.profile);
    return rows;
}

} // namespace

std::vector<SummaryRow> summaryRows(const SummaryRequest& request, const FailureSink& failed)
{
    if (!request.otherEnd.empty())
        return pairRows(request, failed);
    const TraceList list = collectTraces(request.files, request.recursive);
    std::vector<SummaryRow> rows;
    for (const auto& name : list.unreadable) {
        tell(failed, name.path, name.reason);
        rows.push_back(unreadableRow(name));
    }
    // What the verdicts and the comparison of wavelengths need, kept small while
    // each trace's samples are let go.
    std::vector<std::optional<profile::TraceFacts>> facts(rows.size());
    // Filled by position, so the order must follow the members of LoadChoices.
    const LoadChoices choices{request.limits, request.events, request.encoding, request.firstFiberNo, request.cords};
    for (std::size_t i = 0; i < list.files.size(); ++i) {
        // loadTrace turns its exceptions into a failed row, so one bad trace does not end the run.
        LoadedTrace trace = loadTrace(list.files[i], i, choices);
        if (trace.row.error)
            tell(failed, list.files[i], *trace.row.error);
        rows.push_back(std::move(trace.row));
        facts.push_back(std::move(trace.facts));
    }
    // Only now, since bends come from comparing rows with one another.
    judgeRows(rows, facts, request.profile);
    return rows;
}

} // namespace summary
