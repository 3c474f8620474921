#include "platform/StopSignals.h"

#include <signal.h>
#include <unistd.h>

namespace {

std::atomic<bool> stopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int signalNumber) {
    if (stopFlag.load()) {
        // The second request: end now, as the signal would have without a handler.
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        return;
    }
    stopFlag.store(true);
}

}  // namespace

void InstallStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

const std::atomic<bool>& StopFlag() { return stopFlag; }

bool StopRequested() { return stopFlag.load(); }

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
