// A fibre's trace at one wavelength, built from the fibre's model: its events where
// they lie, the level falling with the wavelength's attenuation and stepping down
// by each event's loss. Noise-free, so that a test knows every value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sortest {

struct FiberEvent {
    double metres = 0;
    double loss = 0; // dB at this wavelength
};

struct FiberAtWavelength {
    std::string cableId = "CBL-1";
    std::string fiberId = "F01";
    std::uint16_t wavelength = 1310; // nm
    double attenuation = 0.33;       // dB/km
    std::vector<FiberEvent> events;  // between the launch and the end, non-reflective
    double end = 5000;               // metres: the reflective end of the fibre
};

// The trace file: a launch at 0 m, the events, the end; the total loss stored.
std::string fiberTrace(const FiberAtWavelength& fiber);

} // namespace sortest
