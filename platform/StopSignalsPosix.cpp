#include <signal.h>
#include <unistd.h>

#include "platform/StopSignals.h"

namespace {

extern "C" void OnStopSignal(int signalNumber) {
    if (RaiseStopFlag()) {
        // The second request: end now, as the signal would have without a handler.
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
    }
}

}  // namespace

void InstallStopSignals() {
    // Interrupted system calls restart: only the flag tells the work to stop.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
