#include <windows.h>

#include <io.h>

#include <cstdio>

#include "platform/StopSignals.h"

namespace {

// Runs on a thread of its own. Ctrl-C and Ctrl-Break ask the work to stop; the second one is
// left to the system's own handler, which ends the program at once.
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    return RaiseStopFlag() ? FALSE : TRUE;
}

}  // namespace

void InstallStopSignals() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }
