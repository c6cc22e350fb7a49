// tracelume-cli edit: traces saved with corrected identifiers, locations and texts.
#pragma once

#include "cli/arguments.h"

namespace cli {

// Saves every trace of `request.files` (files, or the traces in folders) with the
// request's new texts, to -o or over itself; says on standard error what changed
// in each. A trace that cannot be read or written is named with its reason and the
// others go on. Returns 0, or 1 when any failed.
int editCommand(const Request& request);

} // namespace cli
