#pragma once
// bsrflash-gang: one command on several boards at once. Each board is an FCD file (-c, repeated,
// or the lines of a --list file) and runs as its own bsrflash process on its own cable, with
// its output in a log file of its own and its run record beside it. A line per board as it
// finishes, then a table; exit 0 only when every board succeeded. Ctrl-C asks every board to
// stop (each leaves its board safe). Boards whose FCD file has a [Serial] section get the
// counter's next numbers, one each, in board order; the counter moves past the highest number
// of a board that succeeded.
int RunGang(int argc, const char* const argv[]);
