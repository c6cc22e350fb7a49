/*
 * Loads two traces as one pair and prints it as JSON on standard output, while error messages go
 * to standard error and turn the exit status to 1.
 */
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
    const bidir::LoadedPair loaded = bidir::loadPair(request.files[0], request.files[1], request.eventChoice(),
                                                     {request.matchTolerance, request.cords});
    // Logged before the error is checked, so a refused pair still shows its warnings.
    sor::logWarnings(loaded.fromA.warnings);
    sor::logWarnings(loaded.fromB.warnings);
    if (loaded.error) {
        printError(*loaded.error);
        return 1;
    }
    if (!writeAll(stdout, json::bidirJson(loaded.pair))) {
        // Copied first, because building the message may change errno.
        const int err = errno;
        printError(std::string("cannot write to standard output: ") + (err != 0 ? std::strerror(err) : "write error"));
        return 1;
    }
    return 0;
}

} // namespace cli
