#include "cli/bidirCommand.h"

#include "bidir/bidir.h"
#include "json/bidirJson.h"
#include "sor/otdrRawData.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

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
    const bidir::TraceEvents eventsAB = bidir::chosenEvents(traces[0].record, request.eventChoice());
    const bidir::TraceEvents eventsBA = bidir::chosenEvents(traces[1].record, request.eventChoice());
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
