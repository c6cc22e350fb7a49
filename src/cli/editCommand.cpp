#include "cli/editCommand.h"

#include "analysis/eventChoice.h"
#include "cli/processSignals.h"
#include "edit/traceEdit.h"
#include "outfile/outputFile.h"
#include "sor/otdrRawData.h"
#include "sor/writer.h"
#include "summary/traceSummary.h"
#include "text/plainText.h"

#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include <sys/stat.h>

namespace cli {

namespace {

using text::baseName;

void say(const std::string& line)
{
    std::fprintf(stderr, "tracelume-cli: %s\n", printable(line).c_str());
}

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the edited copy of `input` goes.
std::string outputFor(const Request& request, const std::string& input)
{
    if (request.inPlace)
        return input;
    if (isDirectory(request.output))
        return request.output + (request.output.ends_with('/') ? "" : "/") + baseName(input);
    return request.output;
}

// Saves the edited copy of `input` to `output` and says what changed; the reason when
// it is not saved.
std::optional<std::string> saveTrace(const Request& request, const sor::TraceEdits& edits, const std::string& input,
                                     const std::string& output, const std::vector<std::string>& inputs)
{
    // Never over any input of the run, whatever the name or link leads to it (in place, over its own).
    if (auto refused = request.inPlace ? outfile::checkOutput(output) : outfile::checkOutput(output, inputs))
        return refused;
    sor::SorResult loaded = sor::ReadSorFile(input);
    sor::logWarnings(loaded.warnings);
    if (loaded.error)
        return loaded.error;
    edit::EditChoices choices;
    choices.texts = edits;
    choices.analysedEvents = request.events == analysis::EventSource::Analysed;
    choices.thresholds = request.analysis;
    choices.acceptChecksumMismatch = request.acceptChecksumMismatch;
    choices.encoding = request.textEncoding;
    const edit::SaveOutcome saved = edit::saveEdited(loaded.record, output, choices);
    if (saved.error)
        return *saved.error + (saved.checksumRefused ? " (--accept-checksum-mismatch saves it anyway)" : "");
    say(input + ": saved " + (request.inPlace ? "in place" : "as " + output) + ": " + saved.changes);
    for (const std::string& note : saved.notes)
        say(input + ": " + note);
    return std::nullopt;
}

} // namespace

int editCommand(const Request& request)
{
    const summary::TraceList list = summary::collectTraces(request.files, false);
    bool failed = false;
    for (const auto& name : list.unreadable) {
        say(name.path + ": failed: " + name.reason);
        failed = true;
    }
    sor::TraceEdits edits;
    edits.CableID = request.cableId;
    edits.FiberID = request.fiberId;
    edits.LocationA = request.locationA;
    edits.LocationB = request.locationB;
    edits.Operator = request.operatorName;
    edits.Comment = request.comment;

    // A signal lets the trace in hand be saved whole (or not at all) and stops before the next.
    const DeferredStop stop;
    std::size_t saved = 0;
    const auto stopped = [&] {
        say("stopped: " + std::to_string(saved) + " of " + std::to_string(list.files.size()) +
            " traces saved, none of them in part");
        return stop.exitStatus();
    };
    std::set<std::string> written; // outputs of this run: two traces of the same name never overwrite each other
    for (const std::string& input : list.files) {
        if (stop.requested().load())
            return stopped();
        const std::string output = outputFor(request, input);
        std::optional<std::string> failure;
        if (!written.insert(output).second)
            failure = output + " was already written in this run";
        else
            failure = saveTrace(request, edits, input, output, list.files);
        if (failure) {
            say(input + ": failed: " + *failure);
            failed = true;
        } else {
            ++saved;
        }
    }
    if (stop.requested().load())
        return stopped();
    return failed ? 1 : 0;
}

} // namespace cli
