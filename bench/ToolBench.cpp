/*
 * Runs the built tool as a separate process on the demo board and reports its speed and its memory
 * use. The first part programs and verifies a random image, then combines the measured wall time
 * with the access and time counts in the board's log to project a run on real hardware. The second
 * part writes blank images of two sizes and judges how the peak memory grows between them. A
 * failed run gives a "skipped" row instead of figures.
 */
#include "ToolBench.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "BenchEnv.h"
#include "BenchProcess.h"

namespace {
struct BoardSummary {
    bool found = false;
    unsigned long long accesses = 0;
    unsigned long long simulatedUs = 0;
    unsigned long long faults = 0;
};

// The board's log ends with its summary line.
BoardSummary ReadSummary(const std::string& logPath) {
    // Defaults to `found` false, which is what the caller gets for a log without a summary or with
    // one that does not match all five numbers.
    BoardSummary s;
    const std::string log = ReadFile(logPath);
    const size_t at = log.rfind("summary: ");
    if (at == std::string::npos) return s;
    unsigned long long words = 0, sectors = 0;
    s.found = std::sscanf(log.c_str() + at,
                          "summary: %llu port accesses, %llu us simulated, %llu words programmed, "
                          "%llu sectors erased, %llu faults",
                          &s.accesses, &s.simulatedUs, &words, &sectors, &s.faults) == 5;
    return s;
}

std::string Skipped(const ProcessRun& run) {
    return Format("skipped: bsrflash ended with status %d", run.status);
}
}  // namespace

void BenchTool(BenchTable& table, const std::string& source) {
    constexpr size_t kImage = 64 * 1024;
    table.Section("bsrflash A -v of a 64 KiB image on the demo board (Driver=sim)");
    BenchDir dir("tool");
    const std::string logPath = dir.File("board.log");
    // The log path given here has to be the one passed to ReadSummary later.
    const std::string fcd = MakeDemoFcd(dir, source, logPath);
    // Without an FCD file or a tool binary nothing can run, so the memory part is left out too.
    if (fcd.empty() || ToolBinary().empty()) {
        table.Add("A -v", "-", "", "skipped: no demo board");
        return;
    }
    const std::string image = dir.File("image64k.bin");
    WriteFile(image, MakeImage(kImage));
    const ProcessRun run = RunProcess(ToolBinary(), {"A", "-v", "-c", fcd, "-f", image}, dir.Path());
    // Both the exit status and the success banner are required before any figure is taken from the
    // run.
    if (run.status != 0 || run.out.find(">>> SUCCESS <<<") == std::string::npos) {
        table.Add("A -v wall time", "-", "", Skipped(run));
    } else {
        table.Add("Wall time", Format("%.3f s", run.wallSeconds), "", "info");
        table.Add("Throughput (image bytes / wall time)",
                  Format("%.1f KiB/s", static_cast<double>(kImage) / 1024.0 / run.wallSeconds), "", "info");
        const BoardSummary s = ReadSummary(logPath);
        if (s.found) {
            // Simulated time counts 1 us per access plus the pauses, so the difference is the
            // pauses: 5000000 us with 4000000 accesses leaves 1.0 s.
            const double pausesS = static_cast<double>(s.simulatedUs - s.accesses) * 1e-6;
            const double projected = static_cast<double>(s.simulatedUs) * 1e-6;
            table.Add("Port accesses of the run", Format("%llu", s.accesses), "", "info");
            // The wall time includes start-up and file reading, so this is a lower bound for the
            // board itself: 4000000 accesses in 0.16 s give 25 M/s.
            const double rate = static_cast<double>(s.accesses) / run.wallSeconds;
            table.Add("Board speed in this run (accesses / wall time, whole program)",
                      Format("%.1f M/s", rate / 1e6), ">= 20 M/s", rate >= 20e6 ? "ok" : "MISSED");
            table.Add("Pauses of the run", Format("%.3f s", pausesS), "", "info");
            table.Add("Projected on a parallel port at 1 us/access (accesses + pauses)",
                      Format("%.1f s", projected), "", "info");
            table.Add("Projected throughput",
                      Format("%.2f KiB/s", static_cast<double>(kImage) / 1024.0 / projected), "", "info");
            table.Add("Board faults during the run", Format("%llu", s.faults), "0",
                      s.faults == 0 ? "ok" : "MISSED");
        } else {
            table.Add("Projected on a parallel port", "-", "", "skipped: no board summary in the log");
        }
    }

    // Two sizes far apart, so that one image buffer (growth = image growth) and two (twice
    // that) lie well apart against run-to-run noise of the allocator and the loader (some tens
    // of KiB). The images are blank, so the run reads the whole file into its buffer and walks
    // it, but skips programming words of all ones and stays short.
    table.Section("Peak memory of a full write run (W) of blank images of two sizes");
    long rss[2] = {0, 0};
    const size_t sizes[2] = {256 * 1024, 2048 * 1024};
    for (int k = 0; k < 2; ++k) {
        // Each size gets a directory and FCD file of its own, so the second run does not find
        // files of the first there.
        BenchDir runDir("memory");
        const std::string runFcd = MakeDemoFcd(runDir, source);
        const std::string file = runDir.File("image.bin");
        WriteFile(file, std::string(sizes[k], '\xFF'));
        const ProcessRun w = RunProcess(ToolBinary(), {"W", "-c", runFcd, "-f", file}, runDir.Path());
        if (w.status != 0) {
            table.Add(Format("W of %zu KiB", sizes[k] / 1024), "-", "", Skipped(w));
            // The growth needs both peaks, so one failed run ends the part here.
            return;
        }
        rss[k] = w.maxRssKiB;
        table.Add(Format("Peak resident memory, W of %zu KiB", sizes[k] / 1024),
                  Format("%ld KiB", rss[k]), "", "info");
    }
    const long growth = rss[1] - rss[0];
    // The images differ by 2048 - 256 = 1792 KiB. The limit is then 1792 + 896 = 2688 KiB, between
    // the 1792 KiB of one buffer and the 3584 KiB of two.
    const long imageGrowth = static_cast<long>((sizes[1] - sizes[0]) / 1024);
    // One image buffer: the peak grows by the image growth; a second buffer would double that.
    const long allowed = imageGrowth + imageGrowth / 2;
    table.Add("Growth of the peak with the image", Format("%ld KiB", growth),
              Format("<= 1.5 x image growth %ld KiB = %ld", imageGrowth, allowed),
              growth <= allowed ? "ok" : "MISSED");
}
