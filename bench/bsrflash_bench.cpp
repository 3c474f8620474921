// bsrflash-bench: measures the port traffic, CPU cost, simulated-board speed, wall time and memory
// of the tool and prints every figure in one table. Run it from scripts/bench.sh (Release build).
//   bsrflash-bench [--fcd FILE] [--only NAME]
//     FILE: a board with Driver=sim (default examples/demo.fcd)
//     NAME: one group of figures only: cable, flash, ftdi, bsdl, sim, tool, programming,
//           remote, ftdi-sim, probes, gang, spi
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
#include "GangBench.h"
#include "ProbeBench.h"
#include "ProgramBench.h"
#include "QuietStdout.h"
#include "RemoteBench.h"
#include "SpiBench.h"
#include "ToolBench.h"

int main(int argc, char** argv) {
    std::string source;
    std::string only;
    const char* const groups[] = {"cable", "flash", "ftdi", "bsdl", "sim", "tool", "programming", "remote", "ftdi-sim", "probes", "gang", "spi"};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fcd") == 0 && i + 1 < argc) {
            source = argv[++i];
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
            bool known = false;
            for (const char* group : groups) known = known || only == group;
            if (!known) {
                std::printf("bsrflash-bench: unknown group %s\n", only.c_str());
                return 2;
            }
        } else {
            std::printf("usage: bsrflash-bench [--fcd FILE] [--only NAME]\n");
            return 2;
        }
    }
    auto wanted = [&only](const char* group) { return only.empty() || only == group; };
    BenchTable table;
    BenchDir dir("run");
    const std::string fcd = MakeDemoFcd(dir, source);
    {
        QuietStdout quiet;
        const int boardCells = fcd.empty() ? 0 : BoardCells(fcd);
        // Without a board the cable figures use a register of typical length.
        const int cells = boardCells > 0 ? boardCells : 256;
        if (wanted("cable")) BenchCableTraffic(table, cells);
        if (boardCells > 0 && wanted("flash")) BenchFlashTraffic(table, fcd);
        if (wanted("cable")) BenchCableCpu(table, cells);
        if (wanted("ftdi")) BenchFtdiCable(table, cells);
        if (wanted("bsdl")) BenchBsdlReader(table);
        if (boardCells > 0) {
            if (wanted("flash")) BenchFlashCpu(table, fcd);
            if (wanted("sim")) BenchSimBoard(table, fcd);
            if (wanted("tool")) BenchTool(table, source);
            if (wanted("programming")) BenchProgramming(table, fcd);
            if (wanted("remote")) BenchRemote(table, fcd, cells);
            if (wanted("gang")) BenchGang(table, source);
            if (wanted("spi")) BenchSpi(table);
            if (wanted("ftdi-sim")) {
                BenchFtdiSimBoard(table, source);
                BenchFtdiSimProgramming(table, source);
                BenchFtdiSimPacing(table, source);
            }
            if (wanted("probes")) BenchProbes(table, source);
        } else {
            table.Add("Board", "-", "", "skipped: no board with Driver=sim could be set up");
        }
    }
    const int missed = table.Print();
    std::printf("\n%d figure(s) missed their target.\n", missed);
    return missed == 0 ? 0 : 1;
}
