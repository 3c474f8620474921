#pragma once
// Runs one command of the tool on a scratch demo board in a child process, as the tool itself
// would run it (banner, options, setup, command, teardown), with the cable's port back end traced.
#include <string>
#include <vector>

#include "support/DemoBoard.h"
#include "support/PortTrace.h"

struct TraceRunResult {
    bool ran = false;     // the child ran and left its trace
    std::string problem;  // why not, when it did not
    int status = -1;      // the tool's exit status (0..255)
    std::string output;   // what it printed on standard output
    std::vector<TracedAccess> trace;
};

// `args` as on the command line (without the program name and without -c, which names the
// board's FCD file). The data files are looked up in the board's scratch directory.
TraceRunResult RunTraced(const DemoBoard& board, const std::vector<std::string>& args);
