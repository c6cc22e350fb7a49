// Writing a decoded trace back as a revision-2 ".sor" file, with the general
// parameters a technician corrected and, when given, a new list of key events.
#pragma once

#include "sor/otdrRawData.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sor {

// What changes in the saved file. Texts are UTF-8; an unset field keeps the
// trace's stored bytes.
struct TraceEdits {
    std::optional<std::string> CableID;
    std::optional<std::string> FiberID;
    std::optional<std::string> LocationA;
    std::optional<std::string> LocationB;
    std::optional<std::string> Operator;
    std::optional<std::string> Comment;
    // The key events to store instead of the trace's, in order; they are numbered
    // 1..n. Positions are scaled distances, as the reader gives them.
    std::optional<std::vector<OTDREvent>> Events;
    // With new events: the total loss (dB) their summary stores, measured from the
    // start to the first end-of-fibre event; unset keeps the stored summary.
    std::optional<double> TotalLoss;

    bool empty() const
    {
        return !CableID && !FiberID && !LocationA && !LocationB && !Operator && !Comment && !Events && !TotalLoss;
    }
};

// A UTF-8 text in the trace's code page, or nullopt when the code page cannot hold it.
using TextEncoder = std::function<std::optional<std::string>(std::string_view utf8)>;

struct WriteResult {
    std::string bytes;              // the whole file
    std::vector<std::string> notes; // what the user should know, e.g. a text kept as UTF-8
    std::optional<std::string> error;
};

// Whether the trace's stored checksum did not match its bytes when it was read. A
// save writes a new checksum that matches, so that a damaged trace would read as
// sound: a caller refuses unless the user accepts it, and says so with
// kChecksumMismatchNote. False when it matched or the file stores none.
bool checksumMismatched(const OtdrRawData& record);
inline constexpr std::string_view kChecksumMismatchNote =
    "the checksum did not match before this edit: the file may have been damaged";

// The trace as a revision-2 file. `record` must still hold its file's bytes
// (`Content`, as decoded: before dropFileBytes). Blocks not edited are copied byte
// for byte in their order (a revision-1 trace's blocks get their names, and the
// fixed parameters and events their revision-2 fields, as zeros); the general
// parameters are rebuilt (an edited text in the encoder's code page, or as UTF-8
// with a note where the code page cannot hold it or its bytes would read back as
// other UTF-8), the key events only when `edits.Events` is set; the map lists every
// block's true size, and the checksum is CRC-16/CCITT-FALSE over every byte before
// it. Bytes the original had after its last listed block follow the checksum as
// they were. Without an encoder, edited texts are written as UTF-8.
WriteResult writeSor(const OtdrRawData& record, const TraceEdits& edits, const TextEncoder& encode = {});

} // namespace sor
