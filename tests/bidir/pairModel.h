// One fibre link "measured" from both ends: the physical link (joints with their
// true losses and the change of backscatter coefficient across them) turned into
// the trace each end's OTDR records, written as trace files with the project's
// trace builder.
#pragma once

#include "sor/otdrRawData.h"
#include "traceModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pairmodel {

struct Joint {
    double position = 0;               // metres from end A
    double loss = 0;                   // dB, the true loss
    std::optional<double> reflectance; // dB
    double backscatterStep = 0;        // dB: the coefficient past the joint (seen from A) minus before it
};

struct Link {
    double length = 8000; // metres
    std::vector<Joint> joints;
    double backscatterA = -80; // dB for 1 ns: the fibre at end A
    model::Fibre base;         // sampling, pulse, attenuation, noise; its features and end are set per direction
};

// The fibre as the OTDR at each end sees it.
model::Fibre fromA(const Link& link);
model::Fibre fromB(const Link& link);

// An event as an instrument would store it.
struct StoredEvent {
    double position = 0; // metres
    std::string type = "0F9999LS";
    double loss = 0;                   // dB
    std::optional<double> reflectance; // dB
};

struct TraceOptions {
    std::uint16_t wavelength = 1550; // nm
    std::vector<StoredEvent> events; // none: the trace stores no key events
    std::optional<double> totalLoss; // dB
    std::uint16_t pulseWidth = 0;    // ns; 0: the fibre's
    std::string fiberId = "FIBER1";  // one cable's fibres each have their own
};

// The trace file of a fibre's samples, with the given parameters and stored events.
std::string traceFile(const model::Fibre& fibre, const TraceOptions& options = {});

// The same, decoded as if read from `name`.
sor::OtdrRawData decodedTrace(const model::Fibre& fibre, const TraceOptions& options, const std::string& name);

} // namespace pairmodel
