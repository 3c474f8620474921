/*
 * Times the single-board tool on one simulated board against the gang tool on four, and judges the
 * ratio of the two wall times. The boards get separate FCD, log and flash image files in one
 * scratch directory, while the data to program, image.bin, is shared. Exit statuses are gathered
 * beside the times, so a fast run that failed still shows up in the last row. A missing scratch
 * file or demo board ends the section with one skipped row.
 */
#include "GangBench.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "BenchEnv.h"
#include "BenchProcess.h"
#include "BenchTable.h"

void BenchGang(BenchTable& table, const std::string& source) {
    table.Section("bsrflash-gang: A -v of a 256 KiB image on four demo boards at once (Driver=sim each)");
    BenchDir dir("gang");
    if (!WriteFile(dir.File("image.bin"), MakeImage(256 * 1024))) {
        table.Add("Gang", "-", "", "skipped: no scratch file");
        return;
    }
    std::vector<std::string> fcds;
    for (int n = 0; n < 4; ++n) {
        const std::string sub = dir.File("board" + std::to_string(n));
        const std::string made = MakeDemoFcd(dir, source, dir.File("board" + std::to_string(n) + ".log"));
        if (made.empty()) {
            table.Add("Gang", "-", "", "skipped: no demo board");
            return;
        }
        // Each board its own image: the copy made above names the image in `dir`.
        const std::string text = WithKeys(ReadFile(made), "Simulator", {{"Image", sub + ".bin"}});
        const std::string fcd = sub + ".fcd";
        WriteFile(fcd, text);
        fcds.push_back(fcd);
    }
    // One board alone, then the four at once; the fastest of two runs each.
    double alone = 1e9;
    double together = 1e9;
    int status = 0;
    for (int round = 0; round < 2; ++round) {
        const ProcessRun one = RunProcess(ToolBinary(), {"A", "-v", "-f", "image.bin", "-c", fcds[0]}, dir.Path());
        alone = std::min(alone, one.wallSeconds);
        std::vector<std::string> args{"A", "-v", "-f", "image.bin", "--logs", dir.Path()};
        for (const std::string& fcd : fcds) {
            args.push_back("-c");
            args.push_back(fcd);
        }
        const ProcessRun gang = RunProcess(GangBinary(), args, dir.Path());
        together = std::min(together, gang.wallSeconds);
        // OR keeps a nonzero status from either tool in either round, so one failed run of the
        // four marks the results row MISSED although its time stays in the minimum.
        status |= one.status | gang.status;
    }
    table.Add("One board alone: wall time", Format("%.3f s", alone), "", "info");
    table.Add("Four boards at once: wall time", Format("%.3f s", together), "", "info");
    // hardware_concurrency() may return 0 when the count is unknown; that falls below 5 and gives
    // an information row without a verdict.
    const unsigned cpus = std::thread::hardware_concurrency();
    const double ratio = alone > 0 ? together / alone : 0;
    // Each simulated board keeps a CPU busy: the gang can only overlap them with a CPU each.
    if (cpus >= 5)
        table.Add("Four at once / one alone", Format("%.2f x", ratio), "<= 1.5 x (a CPU per board)",
                  ratio <= 1.5 ? "ok" : "MISSED");
    else
        table.Add("Four at once / one alone", Format("%.2f x", ratio), Format("%u CPUs: no target", cpus), "info");
    table.Add("Results of these runs", status == 0 ? "all good" : "FAILED", "all good", status == 0 ? "ok" : "MISSED");
}
