#include <windows.h>

#include "platform/StopSignals.h"
#include "platform/UnfinishedFiles.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

// Runs on a thread of its own. Ctrl-C and Ctrl-Break ask the work to stop; the second one is
// left to the system's own handler, which ends the program at once, and the files still being
// written go with the program's handles.
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (!RaiseStopFlag()) return TRUE;
    RemoveUnfinishedFiles();
    return FALSE;
}

}  // namespace

void InstallStopSignals() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

void SetStopEndsWaits(bool) {}

// A console, and one that takes the escape sequence the progress line clears itself with: the
// classic console shows it as text unless asked to take it, and a console too old for that gets
// today's output. _isatty is not the test: it holds for NUL too (a character device).
bool StdoutIsTerminal() {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == INVALID_HANDLE_VALUE || out == nullptr || GetConsoleMode(out, &mode) == 0) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    return SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}
