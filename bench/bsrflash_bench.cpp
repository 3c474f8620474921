// bsrflash-bench: measures the port traffic, CPU cost, simulated-board speed, wall time and memory
// of the tool and prints every figure in one table. Run it from scripts/bench.sh (Release build).
//   bsrflash-bench [--fcd FILE]   FILE: a board with Driver=sim (default examples/demo.fcd)
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchEnv.h"
#include "BenchTable.h"
#include "BsdlBench.h"
#include "CableBench.h"
#include "FlashBench.h"
#include "FtdiBench.h"
#include "FtdiSimBench.h"
#include "ProgramBench.h"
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
    {
        QuietStdout quiet;
        const int boardCells = fcd.empty() ? 0 : BoardCells(fcd);
        // Without a board the cable figures use a register of typical length.
        const int cells = boardCells > 0 ? boardCells : 256;
        BenchCableTraffic(table, cells);
        if (boardCells > 0) BenchFlashTraffic(table, fcd);
        BenchCableCpu(table, cells);
        BenchFtdiCable(table, cells);
        BenchBsdlReader(table);
        if (boardCells > 0) {
            BenchFlashCpu(table, fcd);
            BenchSimBoard(table, fcd);
            BenchTool(table, source);
            BenchProgramming(table, fcd);
            BenchRemote(table, fcd, cells);
            BenchFtdiSimBoard(table, source);
            BenchFtdiSimProgramming(table, source);
        } else {
            table.Add("Board", "-", "", "skipped: no board with Driver=sim could be set up");
        }
    }
    const int missed = table.Print();
    std::printf("\n%d figure(s) missed their target.\n", missed);
    return missed == 0 ? 0 : 1;
}
