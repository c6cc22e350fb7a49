#include "cli/editCommand.h"

#include "analysis/eventChoice.h"
#include "cli/processSignals.h"
#include "outfile/outputFile.h"
#include "sor/otdrRawData.h"
#include "sor/traceText.h"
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

// "Location A \"Old\" -> \"New\"" for each text that changes; the trace's texts as
// the user reads them.
std::string changes(const sor::OtdrRawData& record, const sor::TraceEdits& edits, text::Encoding choice)
{
    const text::Encoding page = sor::traceCodePage(record, choice);
    const sor::GenParam& g = record.GeneralParams;
    const std::pair<const char*, std::pair<const std::string*, const std::optional<std::string>*>> fields[] = {
        {"Cable id", {&g.CableID, &edits.CableID}},       {"Fiber id", {&g.FiberID, &edits.FiberID}},
        {"Location A", {&g.LocationA, &edits.LocationA}}, {"Location B", {&g.LocationB, &edits.LocationB}},
        {"Operator", {&g.Operator, &edits.Operator}},     {"Comment", {&g.Comment, &edits.Comment}},
    };
    std::string text;
    for (const auto& [label, field] : fields) {
        const auto& [stored, edit] = field;
        if (!*edit)
            continue;
        const std::string old = text::decodeText(*stored, page);
        if (old == **edit)
            continue;
        text += (text.empty() ? "" : ", ") + std::string(label) + " \"" + old + "\" -> \"" + **edit + "\"";
    }
    return text.empty() ? "no text changed" : text;
}

// "; key events: 3 stored -> 4 analysed (thresholds 0.05, -65.0, 3.0 dB)".
std::string eventsChange(const sor::OtdrRawData& record, const std::vector<sor::OTDREvent>& events,
                         const analysis::Analysis& found)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "; key events: %zu stored -> %zu analysed (thresholds: splice loss %.2f dB, reflectance %.1f dB, "
                  "end of fibre %.1f dB)",
                  record.Events.size(), events.size(), found.thresholds.spliceLoss, found.thresholds.reflectance,
                  found.thresholds.endOfFiber);
    return text;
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
    // A new checksum would make damaged bytes read as sound.
    const bool mismatched = sor::checksumMismatched(loaded.record);
    if (mismatched && !request.acceptChecksumMismatch)
        return std::string(sor::kChecksumMismatchNote) + "; not saved (--accept-checksum-mismatch saves it anyway)";
    sor::TraceEdits traceEdits = edits;
    std::string eventChange;
    if (request.events == analysis::EventSource::Analysed) {
        const analysis::Analysis found = analysis::analyseRecord(loaded.record, request.analysis);
        traceEdits.Events = analysis::keyEvents(found, loaded.record);
        traceEdits.TotalLoss = analysis::totalLossToStore(found.totalLoss);
        eventChange = eventsChange(loaded.record, *traceEdits.Events, found);
    }
    sor::WriteResult file =
        sor::writeSor(loaded.record, traceEdits, sor::traceTextEncoder(loaded.record, request.textEncoding));
    if (file.error)
        return file.error;
    if (auto error = outfile::writeAtomically(output, file.bytes))
        return error;
    say(input + ": saved " + (request.inPlace ? "in place" : "as " + output) + ": " +
        changes(loaded.record, edits, request.textEncoding) + eventChange +
        (mismatched ? "; " + std::string(sor::kChecksumMismatchNote) : std::string()));
    for (const std::string& note : file.notes)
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
