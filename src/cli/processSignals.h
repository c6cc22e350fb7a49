// How the command-line programs meet signals. Only the programs' `main` and the
// batch's run set signal handlers, through this file: library code leaves them alone.
#pragma once

#include <atomic>

namespace cli {

// Called first in each program's `main`. A file-size limit (SIGXFSZ, the way a
// quota shows itself) then fails the write with "File too large" instead of
// ending the program with a hidden temporary file left behind. SIGINT, SIGTERM
// and SIGHUP end the program as usual except while a `DeferredStop` is alive; a
// signal that was ignored when the program started (nohup) stays ignored.
void setUpProcessSignals();

// While alive, the first SIGINT, SIGTERM or SIGHUP asks the work in hand to stop
// (the batch finishes the traces it is on and writes no partial file); the same
// signal again ends the program at once. One at a time.
class DeferredStop {
public:
    DeferredStop();
    ~DeferredStop();
    DeferredStop(const DeferredStop&) = delete;
    DeferredStop& operator=(const DeferredStop&) = delete;

    const std::atomic<bool>& requested() const;
    // The status of a program ended by the signal: 130 (Ctrl+C), 143 (SIGTERM), 129 (SIGHUP).
    int exitStatus() const;
};

} // namespace cli
