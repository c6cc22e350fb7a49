/*
 * Lets SIGINT, SIGTERM and SIGHUP either end the program or only leave a note, depending on one
 * shared flag. setUpProcessSignals installs the handler; a live DeferredStop sets the flag, and
 * its holder can poll requested() and then take exitStatus(). All state is global to the process,
 * which is why only one object may live at a time.
 */
#include "cli/processSignals.h"

#include <csignal>

namespace cli {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> deferring{false};
std::atomic<bool> stopRequested{false};
std::atomic<int> stopSignal{0};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler only touches lock-free atomics");

extern "C" void onStopSignal(int signal)
{
    // Only async-signal-safe calls here.
    std::signal(signal, SIG_DFL); // a second one ends the program at once
    if (!deferring.load()) {
        std::raise(signal); // delivered when the handler returns: ends as by default
        return;
    }
    // The number is stored before the flag, so code that sees the flag set also finds the signal
    // for exitStatus().
    stopSignal.store(signal);
    stopRequested.store(true);
}

} // namespace

void setUpProcessSignals()
{
    std::signal(SIGXFSZ, SIG_IGN);
    for (const int signal : kStopSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

DeferredStop::DeferredStop()
{
    // Old state is cleared before deferring starts; in the other order a signal that had just
    // arrived could be wiped out.
    stopRequested.store(false);
    stopSignal.store(0);
    deferring.store(true);
}

DeferredStop::~DeferredStop()
{
    deferring.store(false);
}

const std::atomic<bool>& DeferredStop::requested() const
{
    return stopRequested;
}

int DeferredStop::exitStatus() const
{
    return 128 + stopSignal.load();
}

} // namespace cli
