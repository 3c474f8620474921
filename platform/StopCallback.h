#pragma once
// For a program that waits on sockets until it is told to end (bsrflash-sim): Ctrl-C (and on
// POSIX systems SIGTERM) calls `callback`, which must be safe in a signal handler. A broken
// connection never raises a signal (SIGPIPE is ignored).
void CallOnStopSignals(void (*callback)());
