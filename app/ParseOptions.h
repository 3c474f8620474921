#pragma once
// Fills `runOptions` from the command line: the command letter, then the options. Returns 0 when
// the command line is usable, 1 when it is not (the reason is printed; the caller prints usage).
int ParseOptions(int argc, const char* const argv[]);
