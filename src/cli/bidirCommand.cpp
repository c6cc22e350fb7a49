#include "cli/bidirCommand.h"

#include "analysis/analysis.h"
#include "analysis/eventChoice.h"
#include "bidir/bidir.h"
#include "json/bidirJson.h"
#include "sor/otdrRawData.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

// The events a trace is paired with: its stored ones, the analysis with the
// thresholds given, or (auto) the stored ones where it has any.
bidir::TraceEvents chooseEvents(const sor::OtdrRawData& record, const analysis::EventChoice& choice)
{
    if (!analysis::usesAnalysis(record, choice))
        return bidir::storedEvents(record);
    return bidir::analysedEvents(analysis::analyseRecord(record, choice.thresholds));
}

void printError(const std::string& message)
{
    std::fprintf(stderr, "tracelume-cli: %s\n", printable(message).c_str());
}

} // namespace

int bidirCommand(const Request& request)
{
    sor::SorResult traces[2];
    for (int i = 0; i < 2; ++i) {
        traces[i] = sor::ReadSorFile(request.files[static_cast<std::size_t>(i)]);
        sor::logWarnings(traces[i].warnings);
        if (traces[i].error) {
            printError(*traces[i].error);
            return 1;
        }
    }
    const bidir::TraceEvents eventsAB = chooseEvents(traces[0].record, request.eventChoice());
    const bidir::TraceEvents eventsBA = chooseEvents(traces[1].record, request.eventChoice());
    const bidir::Result result =
        bidir::pairTraces(traces[0].record, eventsAB, traces[1].record, eventsBA, {request.matchTolerance});
    if (result.error) {
        printError(*result.error);
        return 1;
    }
    if (!writeAll(stdout, json::bidirJson(result))) {
        const int err = errno;
        printError(std::string("cannot write to standard output: ") + (err != 0 ? std::strerror(err) : "write error"));
        return 1;
    }
    return 0;
}

} // namespace cli
