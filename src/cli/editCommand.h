// tracelume-cli edit: traces saved with corrected identifiers, locations and texts.
#pragma once

#include "cli/arguments.h"

namespace cli {

// Saves every trace of `request.files` (files, or the traces in folders) with the
// request's new texts, to -o or over itself; says on standard error what changed
// in each. A trace that cannot be read or written, whose output would replace any
// input of the run, or whose stored checksum did not match (unless the request
// accepts that) is named with its reason and the others go on. SIGINT, SIGTERM and
// SIGHUP stop it between traces. Returns 0, 1 when any failed, or the stopping
// signal's status.
int editCommand(const Request& request);

} // namespace cli
