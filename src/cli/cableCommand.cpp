/*
 * Turns the request into options, has the cable computed from the collected traces, and writes its
 * tables to a file or standard output. Names that could not be read join the result afterwards as
 * failed fibres, so the table indices must be moved before anything is written. A failed fibre
 * does not stop the run: the tables are still written and the exit status becomes 1.
 */
#include "cli/cableCommand.h"

#include "cable/cable.h"
#include "cable/cableOutput.h"
#include "cable/workbook.h"
#include "log/log.h"
#include "outfile/outputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace cli {

namespace {

void printError(const std::string& message)
{
    std::fprintf(stderr, "tracelume-cli: %s\n", printable(message).c_str());
}

cable::Options optionsOf(const Request& request)
{
    cable::Options o;
    o.load = {request.limits, request.eventChoice(), request.textEncoding, request.firstFiberNo, request.cords};
    o.matchTolerance = request.matchTolerance;
    if (!request.reference.empty())
        o.reference = request.reference;
    o.profile = request.profile;
    // hardware_concurrency may return 0 when the number of cores is unknown; max turns that into
    // one job.
    o.jobs = request.jobs.value_or(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    return o;
}

// The tables to -o, or to standard output (never escape sequences on a terminal).
std::optional<std::string> writeOutput(const Request& request, const cable::Cable& cable,
                                       const std::vector<std::string>& inputs)
{
    if (!request.output.empty()) {
        std::vector<outfile::ReadFile> alsoRead;
        if (!request.profileFile.empty())
            alsoRead.push_back({request.profileFile, "the profile"});
        if (auto refused = outfile::checkOutput(request.output, inputs, alsoRead))
            return refused;
        if (request.xlsx)
            return cable::writeWorkbook(request.output, cable, request.limits);
        return outfile::writeAtomically(request.output,
                                        request.json ? cable::cableJson(cable) : cable::cableCsv(cable));
    }
    std::string text = request.json ? cable::cableJson(cable) : cable::cableCsv(cable);
    // Only a terminal gets the cleaned text, with its line breaks kept so that rows stay apart; a
    // pipe or file receives the bytes unchanged.
    if (::isatty(STDOUT_FILENO) == 1)
        text = printable(text, true);
    if (writeAll(stdout, text))
        return std::nullopt;
    const int err = errno;
    return std::string("cannot write to standard output: ") + (err != 0 ? std::strerror(err) : "write error");
}

} // namespace

int cableCommand(const Request& request)
{
    const summary::TraceList list = summary::collectTraces(request.files, request.recursive);
    if (list.files.empty() && list.unreadable.empty()) {
        printError("no trace file found");
        return 1;
    }
    logging::setDiagnosticsSilenced(true);
    cable::Cable cable = cable::cableOf(list.files, optionsOf(request));
    if (cable.error) {
        printError(*cable.error);
        return 1;
    }
    // The names that could not be read come first, failed, as in the summary.
    std::vector<cable::Fibre> unreadable;
    for (const summary::Unreadable& name : list.unreadable) {
        cable::Fibre f;
        f.path = name.path;
        f.row = summary::unreadableRow(name);
        unreadable.push_back(std::move(f));
    }
    if (!unreadable.empty()) {
        // Tables refer to fibres by position, so putting names in front moves every index. With
        // two unreadable names, a table listing fibres 0 and 3 must list 2 and 5.
        const auto shift = unreadable.size();
        cable.fibres.insert(cable.fibres.begin(), unreadable.begin(), unreadable.end());
        for (cable::Table& t : cable.tables)
            for (std::size_t& i : t.fibres)
                i += shift;
    }
    bool failed = false;
    for (const cable::Fibre& f : cable.fibres)
        if (f.row.error) {
            printError(f.path + ": failed: " + *f.row.error);
            failed = true;
        }
    // The reference is read too, so it joins the inputs that the output path is checked against.
    std::vector<std::string> inputs = list.files;
    if (!request.reference.empty())
        inputs.push_back(request.reference);
    if (auto error = writeOutput(request, cable, inputs)) {
        printError(*error);
        return 1;
    }
    return failed ? 1 : 0;
}

} // namespace cli
