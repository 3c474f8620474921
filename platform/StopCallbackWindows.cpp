#include <windows.h>

#include <atomic>

#include "platform/StopCallback.h"

namespace {
std::atomic<void (*)()> stopCallback{nullptr};

// Runs in a thread of its own that the console starts.
BOOL WINAPI OnConsoleControl(DWORD event) {
    void (*callback)() = stopCallback.load();
    if (callback == nullptr) return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        callback();
        return TRUE;
    case CTRL_CLOSE_EVENT:
        // The console window is closing: the process ends when this handler returns, so give
        // the program a moment to save what it holds.
        callback();
        Sleep(3000);
        return TRUE;
    default:
        return FALSE;
    }
}
}  // namespace

void CallOnStopSignals(void (*callback)()) {
    stopCallback.store(callback);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}
