// A cable measured from both ends: the traces taken from end A paired with those
// taken from end B, by file name, else by fibre id and wavelength. The caller reads
// the traces; this only decides which go together.
#pragma once

#include "sor/otdrRawData.h"

#include <optional>
#include <string>
#include <vector>

namespace bidir {

// What pairing needs of one trace file.
struct TraceId {
    std::string path;
    std::string fiberId;              // trimmed; empty when the trace stores none
    std::optional<double> wavelength; // nm
    std::optional<std::string> error; // the trace could not be read
};

// The fibre id (as stored, trimmed) and wavelength of a loaded trace, or its error.
TraceId traceId(const std::string& path, const sor::SorResult& loaded);

struct TracePair {
    std::string fromA; // path of the trace measured from end A
    std::string fromB;
};

struct Unpaired {
    std::string path;
    std::string reason;
};

struct Pairing {
    std::vector<TracePair> pairs;   // in the order of the end-A traces
    std::vector<Unpaired> unpaired; // the end-A traces left over, then the end-B ones
};

// Pairs each end-A trace with the end-B trace of the same file name; the rest by
// the same fibre id at the same wavelength. A trace that could not be read, or
// whose name or fibre id and wavelength match none or several of the other end's,
// is left unpaired with the reason.
Pairing pairFolders(const std::vector<TraceId>& fromA, const std::vector<TraceId>& fromB);

} // namespace bidir
