/*
 * Saves a trace with new texts and, when asked, with freshly analysed events, and words a message
 * about what changed. saveEdited checks the checksum, gathers the edits, has the writer build the
 * whole file in memory and only then touches the output path. Each failure returns early with an
 * error and an empty change text, so `changes` is filled only after a successful write.
 */
#include "edit/traceEdit.h"

#include "analysis/analysis.h"
#include "outfile/outputFile.h"
#include "sor/traceText.h"

#include <cstdio>
#include <utility>

namespace edit {

namespace {

// "Location A \"Old\" -> \"New\"" for each text that changes; the trace's texts as
// the user reads them.
std::string textChanges(const sor::OtdrRawData& record, const sor::TraceEdits& edits, text::Encoding choice)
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
        // An unset edit keeps the stored text, so there is nothing to report. A set but empty one
        // goes on and is shown as a change to "".
        if (!*edit)
            continue;
        const std::string old = text::decodeText(*stored, page);
        // Stored bytes are decoded before comparing, because the edits are UTF-8 and the trace may
        // use another code page. Retyping the text already shown is therefore not reported as a
        // change.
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
    // The buffer bounds the message: unusually long numbers would cut it short, not overrun it.
    std::snprintf(text, sizeof text,
                  "; key events: %zu stored -> %zu analysed (thresholds: splice loss %.2f dB, reflectance %.1f dB, "
                  "end of fibre %.1f dB)",
                  record.Events.size(), events.size(), found.thresholds.spliceLoss, found.thresholds.reflectance,
                  found.thresholds.endOfFiber);
    return text;
}

} // namespace

SaveOutcome saveEdited(const sor::OtdrRawData& record, const std::string& output, const EditChoices& choices)
{
    SaveOutcome outcome;
    // A new checksum would make damaged bytes read as sound.
    const bool mismatched = sor::checksumMismatched(record);
    if (mismatched && !choices.acceptChecksumMismatch) {
        outcome.error = std::string(sor::kChecksumMismatchNote) + "; not saved";
        outcome.checksumRefused = true;
        return outcome;
    }
    // A copy, because the analysis may add events and a total loss below while `choices` stays as
    // the caller gave it.
    sor::TraceEdits edits = choices.texts;
    std::string eventChange;
    if (choices.analysedEvents) {
        const analysis::Analysis found = analysis::analyseRecord(record, choices.thresholds);
        // Events and total loss are replaced together, both from the same analysis, so the saved
        // loss belongs to the saved events.
        edits.Events = analysis::keyEvents(found, record);
        edits.TotalLoss = analysis::totalLossToStore(found.totalLoss);
        eventChange = eventsChange(record, *edits.Events, found);
    }
    sor::WriteResult file = sor::writeSor(record, edits, sor::traceTextEncoder(record, choices.encoding));
    if (file.error) {
        outcome.error = std::move(file.error);
        return outcome;
    }
    // Reached only with complete bytes in hand, so a writer error leaves an existing output file
    // untouched.
    if (auto error = outfile::writeAtomically(output, file.bytes)) {
        outcome.error = std::move(error);
        return outcome;
    }
    outcome.changes = textChanges(record, choices.texts, choices.encoding) + eventChange +
                      (mismatched ? "; " + std::string(sor::kChecksumMismatchNote) : std::string());
    outcome.notes = std::move(file.notes);
    return outcome;
}

} // namespace edit
