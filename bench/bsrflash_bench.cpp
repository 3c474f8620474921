// bsrflash-bench: measures the port traffic, CPU cost, simulated-board speed, wall time and memory
// of the tool and prints every figure in one table. Run it from scripts/bench.sh (Release build).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchTable.h"
#include "CableBench.h"
#include "QuietStdout.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    BenchTable table;
    {
        QuietStdout quiet;
        BenchCable(table, 256);
    }
    const int missed = table.Print();
    std::printf("\n%d figure(s) missed their target.\n", missed);
    return missed == 0 ? 0 : 1;
}
