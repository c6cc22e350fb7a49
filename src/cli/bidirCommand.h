// `tracelume-cli bidir`: one fibre measured from both ends, as one JSON document.
#pragma once

#include "cli/arguments.h"

namespace cli {

// Reads both traces, pairs them and prints the JSON on standard output. Returns the
// exit status: 0, or 1 when a trace cannot be read, the pair is refused or the
// output cannot be written.
int bidirCommand(const Request& request);

} // namespace cli
