/*
 * Compares ways of programming the demo board by what they cost. BenchProgramming first counts
 * port accesses: MeasureWrite writes two sizes through a CountingPort, and their difference gives
 * the cost per word without the fixed part. It then runs the built tool with variants of the FCD
 * and takes simulated time from the board's log, first for a half-blank image and then for
 * erasing. In the first two sections the first mode measured is the yardstick for those after it,
 * so the order of the tables matters.
 */
#include "ProgramBench.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchEnv.h"
#include "BenchPorts.h"
#include "BenchProcess.h"
#include "DemoRun.h"
#include "setup/FlashProgrammer.h"
#include "sim/SimFlashConfig.h"

namespace {

using Keys = FcdKeys;

// A variant of the FCD copy with extra [Flash] and [Simulator] keys, beside it.
std::string Variant(const std::string& fcdPath, const std::string& name, const Keys& flash, const Keys& simulator) {
    // Keeps the directory of `fcdPath`, slash included, so "/x/demo.fcd" and "mode" give
    // "/x/mode.fcd". A later call with the same name overwrites the file, so a variant has to be
    // used before the next is made.
    const std::string path = fcdPath.substr(0, fcdPath.rfind('/') + 1) + name + ".fcd";
    WriteFile(path, WithKeys(WithKeys(ReadFile(fcdPath), "Flash", flash), "Simulator", simulator));
    return path;
}

struct WriteCost {
    int setup = -1;
    int result[2] = {-1, -1};
    uint64_t writes[2] = {0, 0};
    uint64_t accesses[2] = {0, 0};
    int cells = 0;
    int dataWidth = 2;
};

// The two sizes differ by 12 KiB, 6144 words of 2 bytes; costs that do not grow with the length
// cancel out in the subtraction.
constexpr int kSmall = 4 * 1024;
constexpr int kLarge = 16 * 1024;

// Writes of random data at two sizes into an erased area, counted at the board's back end.
WriteCost MeasureWrite(const std::string& fcdPath) {
    WriteCost c;
    auto port = std::make_unique<CountingPort>(MakeDemoBoard(fcdPath));
    // Kept because the port is moved into the set-up, while its counters are still needed
    // afterwards.
    CountingPort* counter = port.get();
    c.setup = SetupDemo(fcdPath, std::move(port));
    if (c.setup != 0) return c;
    FlashProgrammer& fp = DemoProgrammer();
    c.cells = fp.chain.totalCells;
    c.dataWidth = fp.config.dataWidth;
    const std::string image = MakeImage(kLarge);
    std::vector<uint8_t> data(image.begin(), image.end());
    const int sizes[2] = {kSmall, kLarge};
    // Separate 64 KiB areas, so the second write does not land on words programmed by the first.
    const int starts[2] = {0x20000, 0x30000};
    for (int k = 0; k < 2; ++k) {
        fp.operations.EraseFlash(starts[k], 0x10000);
        // Cleared after the erase, which must not count as writing cost.
        counter->counts = {};
        c.result[k] = fp.operations.WriteFlash(data.data(), starts[k], sizes[k]);
        c.writes[k] = counter->counts.writes;
        c.accesses[k] = counter->counts.Accesses();
    }
    return c;
}

struct Summary {
    bool found = false;
    unsigned long long accesses = 0, simulatedUs = 0, faults = 0;
};

Summary RunOnBoard(const std::string& fcd, const std::string& logPath, std::vector<std::string> args,
                   const std::string& dir) {
    Summary s;
    args.push_back("-c");
    args.push_back(fcd);
    const ProcessRun run = RunProcess(ToolBinary(), args, dir);
    // A failed run is not looked up in the log, where the last summary could be from an earlier
    // run.
    if (run.status != 0) return s;
    const std::string log = ReadFile(logPath);
    const size_t at = log.rfind("summary: ");
    unsigned long long words = 0, sectors = 0;
    s.found = at != std::string::npos &&
              std::sscanf(log.c_str() + at,
                          "summary: %llu port accesses, %llu us simulated, %llu words programmed, "
                          "%llu sectors erased, %llu faults",
                          &s.accesses, &s.simulatedUs, &words, &sectors, &s.faults) == 5;
    return s;
}

}  // namespace

void BenchProgramming(BenchTable& table, const std::string& fcdPath) {
    table.Section("Programming modes on the demo board: random data, 16-bit words");
    const Keys buffered = {{"Program", "buffer"}, {"Poll", "data"}};
    struct Mode {
        const char* name;
        Keys flash;
        Keys simulator;
        double target;  // data scans per word at most (0: information)
    };
    // The word mode comes first as the baseline for the others. In the buffered modes the [Flash]
    // BufferSize is twice the [Simulator] one, 32 beside 16 and 64 beside 32; change them
    // together.
    const Mode modes[] = {
        {"Program=word", {}, {}, 0},
        {"Program=buffer, 16 words", {{"Program", "buffer"}, {"Poll", "data"}, {"BufferSize", "32"}}, {{"BufferSize", "16"}}, 3},
        {"Program=buffer, 32 words", {{"Program", "buffer"}, {"Poll", "data"}, {"BufferSize", "64"}}, {{"BufferSize", "32"}}, 3},
        {"PollWrite=1, DQ7 polling", {{"Poll", "data"}, {"PollWrite", "1"}}, {}, 0},
        {"PollWrite=1, DQ6 toggle", {{"Poll", "toggle"}, {"PollWrite", "1"}}, {}, 0},
    };
    double wordAccesses = 0;
    double wordWrites = 0;  // port writes per written byte, word by word unpolled
    for (const Mode& mode : modes) {
        const std::string fcd = Variant(fcdPath, "mode", mode.flash, mode.simulator);
        const auto c = RunInChild<WriteCost>([&] { return MeasureWrite(fcd); });
        if (!c || c->setup != 0 || c->result[0] != 0 || c->result[1] != 0) {
            table.Add(Format("%s: data scans per word", mode.name), "-", "", "skipped: the write failed");
            continue;
        }
        // 12288 bytes / 2 = 6144 words. If the chain had 100 cells, a scan would be 213 port
        // writes, so 1704 writes per word would show as 8.00 scans.
        const double words = static_cast<double>(kLarge - kSmall) / c->dataWidth;
        // Every data scan writes the port 2 x cells + 13 times, captured or not.
        const double scans = static_cast<double>(c->writes[1] - c->writes[0]) / (2.0 * c->cells + 13) / words;
        const double perByte = static_cast<double>(c->accesses[1] - c->accesses[0]) / (kLarge - kSmall);
        const double writesPerByte = static_cast<double>(c->writes[1] - c->writes[0]) / (kLarge - kSmall);
        const bool first = wordWrites == 0;
        // Tells the polled word modes from the rest: like the baseline they have no target, but
        // they come after it.
        const bool pollWrite = !first && mode.target == 0;
        if (first) {
            wordAccesses = perByte;
            wordWrites = writesPerByte;
        }
        table.Add(Format("%s: data scans per written word", mode.name), Format("%.2f", scans),
                  mode.target > 0 ? Format("<= %.0f", mode.target) : first ? "8 (today)" : "",
                  mode.target == 0 || scans <= mode.target ? (mode.target > 0 ? "ok" : "info") : "MISSED");
        table.Add(Format("%s: port accesses per written byte", mode.name), Format("%.0f", perByte),
                  !first ? Format("today %.0f", wordAccesses) : "", "info");
        // Port writes per written byte: a polled word one question (a read cycle, two scans)
        // beyond the eight of its cycles; a buffer far below a word's.
        if (pollWrite) {
            // The usual eight scans plus two for a read cycle give 10 / 8 = 1.25; to stay within
            // 1.1 a word may add at most 0.8 of a scan, so several words have to share a question.
            const double ratio = writesPerByte / wordWrites;
            table.Add(Format("%s: port writes per written byte", mode.name),
                      Format("%.0f (%.2fx unpolled)", writesPerByte, ratio), "<= 1.1x unpolled (one read cycle: 1.25x)",
                      ratio <= 1.1 ? "ok" : "MISSED");
        } else {
            table.Add(Format("%s: port writes per written byte", mode.name), Format("%.0f", writesPerByte),
                      mode.target > 0 ? "<= 1000" : "", mode.target == 0 ? "info" : writesPerByte <= 1000 ? "ok" : "MISSED");
        }
    }

    table.Section("A -v of a 1 MiB image, half of it 0xFF, projected at 1 us per port access");
    BenchDir dir("program");
    const std::string image = dir.File("half-blank.bin");
    WriteFile(image, MakeHalfBlankImage(1024 * 1024));
    const std::string log = dir.File("board.log");
    // Added to each run's simulator keys, so the log RunOnBoard reads is the one this run's board
    // writes, and the flash contents stay in the scratch directory.
    const Keys logKeys = {{"Log", log}, {"Image", dir.File("sim-flash.bin")}};
    struct Run {
        const char* name;
        Keys flash;
        Keys simulator;
    };
    const Run runs[] = {
        {"today's (every word, blind delay)", {{"SkipBlank", "0"}}, {}},
        {"blank words skipped", {}, {}},
        {"skipped, buffer of 32 words, DQ7 polling", {{"Program", "buffer"}, {"Poll", "data"}, {"BufferSize", "64"}}, {{"BufferSize", "32"}}},
    };
    double today = 0;
    for (const Run& run : runs) {
        Keys simulator = run.simulator;
        simulator.insert(simulator.end(), logKeys.begin(), logKeys.end());
        const std::string fcd = Variant(fcdPath, "run", run.flash, simulator);
        const Summary s = RunOnBoard(fcd, log, {"A", "-v", "-f", image}, dir.Path());
        if (!s.found || s.faults != 0) {
            table.Add(Format("A -v, %s", run.name), "-", "", "skipped: the run failed or the board saw a fault");
            continue;
        }
        const double seconds = static_cast<double>(s.simulatedUs) * 1e-6;
        // The first run that succeeds sets the reference, and its own row then has no comparison;
        // 60 s against 20 s would read 3.00x.
        if (today == 0) today = seconds;
        table.Add(Format("A -v, %s", run.name), Format("%.1f s", seconds),
                  today != seconds ? Format("%.2fx faster than today", today / seconds) : "", "info");
    }

    table.Section("E of the demo's 2 MiB, erase times spread from 500 to 2000 ms per block");
    const Keys spread = {{"EraseTime", "500"}, {"EraseTimeMax", "2000"}, {"Log", log}, {"Image", dir.File("sim-flash.bin")}};
    const std::string polled = Variant(fcdPath, "polled", {{"Poll", "toggle"}, {"EraseDelay", "2500"}}, spread);
    // Without polling the delay has to cover the slowest block, so it equals EraseTimeMax.
    const std::string blind = Variant(fcdPath, "blind", {{"EraseDelay", "2000"}}, spread);
    const std::string all = std::to_string(2 * 1024 * 1024);
    const Summary p = RunOnBoard(polled, log, {"E", "-s", "0", "-l", all}, dir.Path());
    const Summary b = RunOnBoard(blind, log, {"E", "-s", "0", "-l", all}, dir.Path());
    // Must repeat the times in `spread`, since the sum is computed here and not read from a log.
    SimFlashConfig chip;
    chip.eraseTimeMs = 500;
    chip.eraseTimeMaxMs = 2000;
    double sum = 0;
    // 39 blocks at 500 to 2000 ms add up to between 19.5 and 78 s; the index picks the block's own
    // time.
    for (int i = 0; i < 8 + 31; ++i) sum += static_cast<double>(chip.EraseTimeUs(i)) * 1e-6;
    if (!p.found || !b.found) {
        table.Add("Polled erase", "-", "", "skipped: a run failed");
        return;
    }
    const double polledS = static_cast<double>(p.simulatedUs) * 1e-6;
    table.Add("Sum of the blocks' erase times", Format("%.1f s", sum), "", "info");
    table.Add("Polled erase (Poll=toggle), simulated time", Format("%.1f s", polledS),
              Format("<= sum + 5%% (%.1f s)", sum * 1.05), polledS <= sum * 1.05 ? "ok" : "MISSED");
    table.Add("Blind erase at the worst case (EraseDelay=2000)",
              Format("%.1f s", static_cast<double>(b.simulatedUs) * 1e-6), "", "info");
}
