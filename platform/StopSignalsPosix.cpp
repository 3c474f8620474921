#include <signal.h>
#include <unistd.h>

#include "platform/StopSignals.h"
#include "platform/UnfinishedFiles.h"

namespace {

extern "C" void OnStopSignal(int signalNumber) {
    if (RaiseStopFlag()) {
        // The second request: end now, as the signal would have without a handler, leaving no
        // half-written file beside its target.
        RemoveUnfinishedFiles();
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
    }
}

void Install(bool endWaits) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = endWaits ? 0 : SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void InstallStopSignals() {
    // Interrupted system calls restart: only the flag tells the work to stop.
    Install(false);
}

void SetStopEndsWaits(bool on) {
    // Only where the stop handler is installed (not in a program that keeps its own).
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == OnStopSignal) Install(on);
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
