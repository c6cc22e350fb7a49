// A trace saved with corrected texts or with the analysis' events in place of its
// own: the rules of `tracelume-cli edit`, which the Python module's `write` follows
// too. No Qt.
#pragma once

#include "analysis/eventChoice.h"
#include "sor/otdrRawData.h"
#include "sor/writer.h"
#include "text/codePage.h"

#include <optional>
#include <string>
#include <vector>

namespace edit {

struct EditChoices {
    sor::TraceEdits texts;                // the new texts (UTF-8); an unset one keeps the trace's
    bool analysedEvents = false;          // store the analysis' events instead of the trace's own
    analysis::GivenThresholds thresholds; // the analysis' thresholds, where given
    bool acceptChecksumMismatch = false;  // save a trace whose stored checksum did not match, saying so
    text::Encoding encoding = text::Encoding::Automatic;
};

struct SaveOutcome {
    std::optional<std::string> error; // not saved: why
    bool checksumRefused = false;     // the error is the checksum's: the caller names its way to accept it
    // What changed, as the user reads it: "Fiber id \"F1\" -> \"F7\"" (or "no text
    // changed"), then the events' change and the checksum's note when they apply.
    std::string changes;
    std::vector<std::string> notes; // the writer's (a text kept as UTF-8, ...)
};

// Writes `record`, which still holds its file's bytes, with `choices` to `output`
// through a temporary file renamed over it. Refused when the stored checksum did not
// match and the choices do not accept that: a new checksum would make damaged bytes
// read as sound. Whether `output` may be written at all (not an input, not a device)
// is the caller's check (outfile::checkOutput), made before the trace is read.
SaveOutcome saveEdited(const sor::OtdrRawData& record, const std::string& output, const EditChoices& choices);

} // namespace edit
