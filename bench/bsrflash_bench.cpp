// bsrflash-bench: measures the port traffic, CPU cost, simulated-board speed, wall time and memory
// of the tool and prints every figure in one table. Run it from scripts/bench.sh (Release build).
//   bsrflash-bench [--fcd FILE]   FILE: a board with Driver=sim (default examples/demo.fcd)
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchEnv.h"
#include "BenchTable.h"
#include "CableBench.h"
#include "FlashBench.h"
#include "QuietStdout.h"
#include "RemoteBench.h"
#include "ToolBench.h"

int main(int argc, char** argv) {
    std::string source;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fcd") == 0 && i + 1 < argc) {
            source = argv[++i];
        } else {
            std::printf("usage: bsrflash-bench [--fcd FILE]\n");
            return 2;
        }
    }
    BenchTable table;
    BenchDir dir("run");
    const std::string fcd = MakeDemoFcd(dir, source);
    int cells = 0;
    {
        QuietStdout quiet;
        if (fcd.empty())
            table.Add("Demo board", "-", "", "skipped: no demo FCD file in this tree");
        else
            cells = BenchFlash(table, fcd);
        BenchCable(table, cells > 0 ? cells : 256);
        if (!fcd.empty()) {
            BenchRemote(table, fcd, cells);
            BenchTool(table, source);
        }
    }
    const int missed = table.Print();
    std::printf("\n%d figure(s) missed their target.\n", missed);
    return missed == 0 ? 0 : 1;
}
