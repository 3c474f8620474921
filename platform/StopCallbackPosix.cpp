#include <csignal>

#include "platform/StopCallback.h"

namespace {
void (*stopCallback)() = nullptr;

extern "C" void OnStopSignal(int) {
    if (stopCallback != nullptr) stopCallback();
}
}  // namespace

void CallOnStopSignals(void (*callback)()) {
    stopCallback = callback;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a blocked wait returns and sees the stop request
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}
