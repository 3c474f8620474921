#pragma once
// The program's whole run: banner, command line, setup, command and the final status line.
// Returns the exit status: 0 success, -1 for a bad command line or an unknown command letter,
// otherwise the failing step's status.
int RunMain(int argc, const char* const argv[]);
