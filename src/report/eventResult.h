// An event's result against an acceptance profile, as every event table prints it.
#pragma once

namespace report {

// One event against an acceptance profile: the event table's result column, and which
// of its values failed (they are marked in their own cells).
struct EventResult {
    bool pass = true;
    bool lossFails = false;        // over its limit, or the loss of a bend
    bool reflectanceFails = false; // over its limit
    bool bend = false;             // its loss grew with the wavelength: a macrobend
};

} // namespace report
