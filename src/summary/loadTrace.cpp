#include "summary/loadTrace.h"

#include <exception>
#include <new>

namespace summary {

namespace {

std::optional<std::string> numbered(std::size_t index, const LoadChoices& choices)
{
    if (!choices.firstFiberNo)
        return std::nullopt;
    return std::to_string(*choices.firstFiberNo + static_cast<long long>(index));
}

} // namespace

LoadedTrace loadTrace(const std::string& path, std::size_t index, const LoadChoices& choices)
{
    LoadedTrace t;
    try {
        t.loaded = sor::ReadSorFile(path);
        sor::dropFileBytes(t.loaded.record);
        if (!t.loaded.error) {
            // Stored events are the record's already; only the analysis' replace them.
            analysis::ShownEvents shown = analysis::shownEvents(t.loaded.record, choices.events);
            t.analysedWith = shown.analysedWith;
            if (shown.analysedWith)
                analysis::showEvents(t.loaded.record, std::move(shown));
        }
        t.row = summarize(path, t.loaded, choices.thresholds, choices.encoding, {analysis::EventSource::Stored, {}},
                          choices.cords);
        if (!t.loaded.error) {
            t.facts = profile::traceFacts(t.loaded.record, choices.encoding, choices.cords);
            // The link's loss as the row found it: stored, or measured on the trace.
            t.facts->totalLoss = t.row.linkLoss;
        }
    } catch (...) {
        // One trace too large to analyse, say, fails alone.
        t = LoadedTrace{};
        t.loaded.error = currentExceptionReason();
        t.row = unreadableRow({path, *t.loaded.error});
    }
    if (const auto fiberNo = numbered(index, choices))
        t.row.fiberNo = *fiberNo;
    return t;
}

std::string currentExceptionReason()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "out of memory while working on the trace";
    } catch (const std::exception& e) {
        return std::string("unexpected error while working on the trace: ") + e.what();
    } catch (...) {
        return "unexpected error while working on the trace";
    }
}

} // namespace summary
