// `tracelume-cli cable`: a cable's joints and every fibre's loss at each, as CSV or
// JSON on standard output (or to -o), or as a workbook.
#pragma once

#include "cli/arguments.h"

namespace cli {

// Reads the traces, finds the joints and writes the tables. Returns the exit status:
// 0, or 1 when a trace or the reference cannot be read or the output cannot be written.
int cableCommand(const Request& request);

} // namespace cli
