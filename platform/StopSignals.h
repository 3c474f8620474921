#pragma once
// Ctrl-C (and on POSIX systems SIGTERM) as a request to stop: the first sets a flag that long
// work looks at, so the command ends at its next step with the board left safe; a second one
// ends the program at once.
#include <atomic>

void InstallStopSignals();
// With `on`, the first stop request also ends a blocking system call (a read from a device that
// has nothing to give): the call fails with EINTR instead of restarting. Without, calls restart
// and only the flag tells. On Windows the console handler runs on a thread of its own: no effect.
void SetStopEndsWaits(bool on);
// Set once a stop was asked for; lock-free, so the handler may set it.
const std::atomic<bool>& StopFlag();
bool StopRequested();
// For the system's handler: sets the flag and tells whether it was set already.
bool RaiseStopFlag();
// True when standard output is a terminal that can redraw a line in place (on Windows a console,
// asked to take the escape sequences when it does not already).
bool StdoutIsTerminal();
