// A cable as a spreadsheet workbook (.xlsx, written by libxlsxwriter): the summary
// (one row per fibre: length, loss, worst event, verdict) and the joints (fibres as
// rows, joints as columns, a sheet per wavelength, with each joint's mean, worst and
// standard deviation under them). Numbers are numbers, units are in the headers; a
// loss measured at the joint rather than taken from the fibre's own event is in
// italics, one over the limit in red. No Qt.
#pragma once

#include "cable/cable.h"

#include <optional>
#include <string>

namespace cable {

// Writes the workbook to `path` (atomically: a failure leaves an earlier file as it
// was); the error names the path.
std::optional<std::string> writeWorkbook(const std::string& path, const Cable& cable,
                                         const summary::Thresholds& thresholds);

} // namespace cable
