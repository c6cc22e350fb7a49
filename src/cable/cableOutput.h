// A cable's joints as text: one JSON document, or CSV with one row per fibre and
// one column per joint (a table per wavelength). No Qt.
#pragma once

#include "cable/cable.h"

#include <optional>
#include <string>

namespace cable {

// {"Joints": [{"Position", "Wavelength", "Fibres", "Mean", "Worst", "Deviation"}],
//  "Fibres": [{"File", "Fiber", "Wavelength", "Losses": [{"Position", "Loss", "Found",
//  "Bend", ["Fails"], ["Reason"]}], "Extra": [{"Position", "Loss", "Kind", "Bend"}],
//  ["Error"]}]}: each fibre's losses are at the joints of its wavelength, in order.
std::string cableJson(const Cable& cable);

// Per wavelength: a header row ("File", "Fiber", "Wavelength [nm]", one
// "<position> m [dB]" per joint, then "Measured", "No value", "Extra"), one row per
// fibre: each joint's loss as a number (empty without one), then the joints whose
// loss was measured rather than the fibre's own event's, the reasons for the empty
// cells and the fibre's own events. The tables are apart by an empty line.
std::string cableCsv(const Cable& cable);

// "1,234.5 m": a joint's position as the tables head its column.
std::string jointTitle(double position);
// "1310 nm", or "no wavelength".
std::string wavelengthTitle(const std::optional<int>& wavelength);

} // namespace cable
