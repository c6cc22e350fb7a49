// tracelume-cli: the trace reader, plot and report from the command line.
//
// This program links no toolkit: `dump` starts in a few milliseconds. The commands
// that draw (plot, report) are run by the drawing program, which this program
// becomes (exec) with the same arguments once they have been checked.
#include "cli/analyseCommand.h"
#include "cli/arguments.h"
#include "cli/bidirCommand.h"
#include "cli/cableCommand.h"
#include "cli/editCommand.h"
#include "cli/processSignals.h"
#include "json/traceJson.h"
#include "log/log.h"
#include "sor/otdrRawData.h"
#include "summary/summaryRun.h"
#include "summary/traceSummary.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void printError(const std::string& message)
{
    std::fprintf(stderr, "tracelume-cli: %s\n", cli::printable(message).c_str());
}

int dumpCommand(const cli::Request& request)
{
    sor::SorResult result = sor::ReadSorFile(request.files.front());
    sor::logWarnings(result.warnings);
    if (result.error) {
        printError(*result.error);
        return 1;
    }
    if (auto error = json::writeTraceJson(result.record, stdout)) {
        printError("cannot write to standard output: " + *error);
        return 1;
    }
    return 0;
}

// Text for standard output: never escape sequences on a terminal. False after printing why it could not be written.
bool printOutput(std::string text)
{
    // Texts from traces and file names never reach a terminal as escape sequences.
    if (::isatty(STDOUT_FILENO) == 1)
        text = cli::printable(text, true);
    if (cli::writeAll(stdout, text))
        return true;
    const int err = errno;
    printError(std::string("cannot write to standard output: ") + (err != 0 ? std::strerror(err) : "write error"));
    return false;
}

// Prints the summary rows as asked; the exit status is 1 when a row failed or the output could not be written.
int printRows(const std::vector<summary::SummaryRow>& rows, const cli::Request& request)
{
    if (!printOutput(request.json ? summary::summaryJson(rows, request.limits)
                                  : summary::summaryCsv(rows, request.limits)))
        return 1;
    const bool anyFailed = std::any_of(rows.begin(), rows.end(), [](const auto& r) { return r.error.has_value(); });
    return anyFailed ? 1 : 0;
}

int summaryCommand(const cli::Request& request)
{
    logging::setDiagnosticsSilenced(true);
    summary::SummaryRequest run;
    run.files = request.files;
    run.otherEnd = request.otherEnd;
    run.recursive = request.recursive;
    run.limits = request.limits;
    run.events = request.eventChoice();
    run.matchTolerance = request.matchTolerance;
    run.encoding = request.textEncoding;
    run.firstFiberNo = request.firstFiberNo;
    run.cords = request.cords;
    run.profile = request.profile ? &*request.profile : nullptr;
    const std::vector<summary::SummaryRow> rows = summary::summaryRows(
        run, [](const std::string& path, const std::string& reason) { printError(path + ": failed: " + reason); });
    return printRows(rows, request);
}

// The folder of the running executable, from the kernel's own link.
std::string ownFolder()
{
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string self(path, static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/'));
}

// The drawing program lies beside this one in the build tree, or in the package's
// private folder; both names come from the build.
int runDrawProgram(char** argv)
{
    const std::string folder = ownFolder();
    const std::string candidates[] = {
        folder + "/" TRACELUME_DRAW_PROGRAM,
        folder + "/" TRACELUME_DRAW_FROM_BINDIR "/" TRACELUME_DRAW_PROGRAM,
    };
    for (const auto& program : candidates) {
        if (::access(program.c_str(), X_OK) == 0) {
            ::execv(program.c_str(), argv);
            printError("cannot start " + program + ": " + std::strerror(errno));
            return 1;
        }
    }
    printError(TRACELUME_DRAW_PROGRAM " is not installed beside tracelume-cli");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    cli::setUpProcessSignals();
    // Standard output carries data; the reader's plain diagnostics go with the log.
    logging::setPlainLinesToStderr(true);
    const cli::Parsed parsed = cli::parseArguments(argc, argv);
    if (!parsed.request)
        return cli::finish(parsed);
    switch (parsed.request->command) {
    case cli::Command::Dump:
        return dumpCommand(*parsed.request);
    case cli::Command::Summary:
        return summaryCommand(*parsed.request);
    case cli::Command::Analyse:
        return cli::analyseCommand(parsed.request->files.front(), parsed.request->analysis, parsed.request->cords);
    case cli::Command::Edit:
        return cli::editCommand(*parsed.request);
    case cli::Command::Bidir:
        return cli::bidirCommand(*parsed.request);
    case cli::Command::Cable:
        return cli::cableCommand(*parsed.request);
    case cli::Command::Plot:
    case cli::Command::Report:
        break;
    }
    return runDrawProgram(argv);
}
