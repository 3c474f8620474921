/*
 * Runs the bsrflash binary on the demo board through the emulated FTDI adapter and reports what
 * the run's log says. FtdiSimFcd writes the configuration, RunTool starts the process and reads
 * the summaries, and the Bench functions turn them into rows. Times called projected come from the
 * emulated adapter's log rather than from the host's clock. The runs of one function share a log
 * file, so they must go one after another.
 */
#include "FtdiSimBench.h"

#include <cstdio>
#include <string>
#include <utility>

#include "BenchEnv.h"
#include "BenchProcess.h"

namespace {

constexpr size_t kImage = 1024 * 1024;
constexpr const char* kFrequency = "30000000";
// The demo flash's typical word program time, honoured as idle clocks.
constexpr const char* kWriteDelayUs = "20";

// What the emulated adapter's log says about a run.
struct UsbSummary {
    // Set when both summary lines were read in full; the other fields mean nothing without it.
    bool found = false;
    unsigned long long commandBytes = 0, answerBytes = 0, writes = 0, reads = 0, clocks = 0;
    unsigned hz = 0;
    unsigned long long projectedUs = 0, tckUs = 0, roundTrips = 0, pauseUs = 0;
    unsigned long long faults = 0;
};

UsbSummary ReadUsbSummary(const std::string& logPath) {
    UsbSummary s;
    const std::string log = ReadFile(logPath);
    // Searching from the end picks the latest run when the log holds several.
    const size_t board = log.rfind("summary: ");
    const size_t usb = log.rfind("mpsse summary: ");
    if (board == std::string::npos || usb == std::string::npos) return s;
    unsigned long long accesses = 0, simulated = 0, words = 0, sectors = 0;
    // The board's own summary line (the log may start with it).
    size_t boardLine = log.rfind("\nsummary: ");
    // The adapter's line also contains the text "summary: ", so a plain search could land inside
    // it. The board's line is recognised by the newline before it, or by standing at the very
    // start of the log, which is all that rfind with position 0 can match.
    boardLine = boardLine != std::string::npos ? boardLine + 1 : log.rfind("summary: ", 0);
    // Demands all five numbers, so a line that is cut short counts as not found.
    const bool boardRead =
        boardLine != std::string::npos &&
        std::sscanf(log.c_str() + boardLine,
                    "summary: %llu port accesses, %llu us simulated, %llu words programmed, %llu sectors erased, "
                    "%llu faults",
                    &accesses, &simulated, &words, &sectors, &s.faults) == 5;
    s.found = boardRead &&
              std::sscanf(log.c_str() + usb,
                          "mpsse summary: %llu command bytes, %llu answer bytes, %llu writes, %llu reads, %llu "
                          "clocks at %u Hz, %llu us projected, %llu us of TCK, %llu round trips, %llu us in pauses",
                          &s.commandBytes, &s.answerBytes, &s.writes, &s.reads, &s.clocks, &s.hz, &s.projectedUs,
                          &s.tckUs, &s.roundTrips, &s.pauseUs) == 10;
    return s;
}

// The demo board's FCD on the emulated adapter, with extra [Flash] and [Simulator] keys.
std::string FtdiSimFcd(const BenchDir& dir, const std::string& source, const std::string& logPath,
                       const FcdKeys& flash = {}, const FcdKeys& simulator = {}) {
    // An empty path means the board's files could not be made; it is passed on as an empty result,
    // which callers must check for.
    const std::string path = MakeDemoFcd(dir, source, logPath);
    if (path.empty()) return "";
    FcdKeys flashKeys = {{"WriteDelay", kWriteDelayUs}};
    flashKeys.insert(flashKeys.end(), flash.begin(), flash.end());
    // The edits build on one another: the cable section first, then flash, then simulator. The
    // result replaces the file at the same path.
    std::string text = WithKeys(ReadFile(path), "Cable", {{"Driver", "ftdi-sim"}, {"Frequency", kFrequency}});
    text = WithKeys(WithKeys(std::move(text), "Flash", flashKeys), "Simulator", simulator);
    return WriteFile(path, text) ? path : "";
}

struct Run {
    ProcessRun process;
    UsbSummary usb;
    bool ok = false;
};

// Success takes three things together: exit status 0, the success banner in the output and a
// readable summary in the log. The tool runs with the bench folder as its directory, so plain file
// names in `args` end up there.
Run RunTool(const BenchDir& dir, const std::string& fcd, const std::string& logPath,
            const std::vector<std::string>& args) {
    Run run;
    std::vector<std::string> full = args;
    full.insert(full.end(), {"-c", fcd});
    run.process = RunProcess(ToolBinary(), full, dir.Path());
    run.usb = ReadUsbSummary(logPath);
    run.ok = run.process.status == 0 && run.process.out.find(">>> SUCCESS <<<") != std::string::npos &&
             run.usb.found;
    return run;
}

std::string Skipped(const Run& run) {
    return run.process.status != 0 ? Format("skipped: bsrflash ended with status %d", run.process.status)
                                   : std::string("skipped: no summary in the board's log");
}

}  // namespace

void BenchFtdiSimBoard(BenchTable& table, const std::string& source) {
    table.Section("bsrflash through ftdi-sim (emulated FT2232H, 30 MHz, WriteDelay=20) on the demo board, 1 MiB");
    BenchDir dir("ftdi-sim");
    const std::string logPath = dir.File("board.log");
    const std::string fcd = FtdiSimFcd(dir, source, logPath);
    if (fcd.empty() || ToolBinary().empty()) {
        table.Add("ftdi-sim runs", "-", "", "skipped: no demo board");
        return;
    }
    const std::string image = dir.File("image1m.bin");
    WriteFile(image, MakeImage(kImage));
    const std::string length = std::to_string(kImage);
    // The demo flash is counted in 2-byte words, so 1 MiB is 524288 of them.
    const double words = static_cast<double>(kImage / 2);

    // Round trips of a read and of a write of the whole image, less those of a one-word run
    // (the ID check and the set-up walks, the read-back at the end).
    const Run readOne = RunTool(dir, fcd, logPath, {"R", "-f", "one.bin", "-s", "1048576", "-l", "2"});
    const Run read = RunTool(dir, fcd, logPath, {"R", "-f", "back.bin", "-s", "1048576", "-l", length});
    // Its input one.bin is what the one-word read above left behind, so that read has to come
    // first.
    const Run writeOne = RunTool(dir, fcd, logPath, {"W", "-f", "one.bin", "-s", "0", "-l", "2"});
    // Starts at 1 MiB, clear of the word just written at 0.
    const Run write = RunTool(dir, fcd, logPath, {"W", "-f", image, "-s", "1048576"});
    if (!readOne.ok || !read.ok) {
        table.Add("R of 1 MiB", "-", "", Skipped(read.ok ? readOne : read));
    } else {
        // Taking off the one-word run leaves the round trips that grow with length. 4096 more of
        // them over 524288 words is 1/128 per word, within the limit of 1/64.
        const double perWord = static_cast<double>(read.usb.roundTrips - readOne.usb.roundTrips) / words;
        table.Add("R: USB round trips per read word", Format("1/%.0f", perWord > 0 ? 1.0 / perWord : 0.0),
                  "<= 1/64", perWord <= 1.0 / 64 ? "ok" : "MISSED");
        table.Add("R: projected wall time", Format("%.1f s", static_cast<double>(read.usb.projectedUs) * 1e-6), "",
                  "info");
    }
    if (!writeOne.ok || !write.ok) {
        table.Add("W of 1 MiB", "-", "", Skipped(write.ok ? writeOne : write));
    } else {
        // Signed, because the long write may need fewer round trips than the one-word run, and an
        // unsigned difference would wrap to a huge number.
        const long long extra = static_cast<long long>(write.usb.roundTrips) -
                                static_cast<long long>(writeOne.usb.roundTrips);
        table.Add("W: USB round trips per written word (beyond a one-word W)",
                  Format("%lld in %.0f words", extra, words), "0 until the end", extra <= 0 ? "ok" : "MISSED");
        table.Add("W: board faults (command while busy: WriteDelay missing)", Format("%llu", write.usb.faults), "0",
                  write.usb.faults == 0 ? "ok" : "MISSED");
    }

    const Run all = RunTool(dir, fcd, logPath, {"A", "-v", "-f", image, "-s", "0"});
    if (!all.ok) {
        table.Add("A -v of 1 MiB", "-", "", Skipped(all));
        return;
    }
    const UsbSummary& s = all.usb;
    const double projected = static_cast<double>(s.projectedUs) * 1e-6;
    const double pauses = static_cast<double>(s.pauseUs) * 1e-6;
    const double tck = static_cast<double>(s.tckUs) * 1e-6;
    table.Add("A -v: projected wall time", Format("%.1f s", projected), "< 60 s", projected < 60 ? "ok" : "MISSED");
    table.Add("A -v: pauses within it (EraseDelay, TAP reset)", Format("%.1f s", pauses), "", "info");
    table.Add("A -v: pure TCK time (every clock, WriteDelay's idle clocks included)", Format("%.1f s", tck), "",
              "info");
    // Pauses don't depend on how well the clock is used, so they are taken off first. A projected
    // 30 s with 5 s of pauses and 20 s of TCK gives 1.25, which just passes. Without any TCK time
    // the ratio is 0, and the row below then reports a miss.
    const double ratio = tck > 0 ? (projected - pauses) / tck : 0;
    table.Add("A -v: projected time less pauses / pure TCK time", Format("%.3f", ratio), "<= 1.25",
              ratio > 0 && ratio <= 1.25 ? "ok" : "MISSED");
    table.Add("A -v: USB round trips", Format("%llu", s.roundTrips), "", "info");
    table.Add("A -v: MPSSE command bytes / TCK clocks",
              Format("%.3f", s.clocks > 0 ? static_cast<double>(s.commandBytes) / static_cast<double>(s.clocks) : 0),
              "", "info");
    table.Add("A -v: board faults", Format("%llu", s.faults), "0", s.faults == 0 ? "ok" : "MISSED");
    // How long the emulation took on this host, not how long an adapter would take.
    table.Add("A -v: host wall time of the emulated run", Format("%.1f s", all.process.wallSeconds), "", "info");
}

void BenchFtdiSimProgramming(BenchTable& table, const std::string& source) {
    table.Section("A -v of a 1 MiB image, half of it 0xFF, through ftdi-sim at 30 MHz (projected)");
    BenchDir dir("ftdi-sim-modes");
    const std::string logPath = dir.File("board.log");
    // Checks just that the demo board can be made; each mode below writes its own configuration
    // from `source` again, so keys of one mode don't carry over into the next.
    if (ToolBinary().empty() || MakeDemoFcd(dir, source, logPath).empty()) {
        table.Add("ftdi-sim programming modes", "-", "", "skipped: no demo board");
        return;
    }
    const std::string image = dir.File("half-blank.bin");
    WriteFile(image, MakeHalfBlankImage(kImage));
    // Pairs a row's label with the keys added to the tool's flash section and to the simulator's
    // section.
    struct Mode {
        const char* name;
        FcdKeys flash;
        FcdKeys simulator;
    };
    // The last mode gives the tool a BufferSize of 64 and the simulator one of 32: the same
    // buffer, once in bytes and once in 2-byte words. The two have to be changed together.
    const Mode modes[] = {
        {"today's (every word, blind delay)", {{"SkipBlank", "0"}}, {}},
        {"blank words skipped", {}, {}},
        {"skipped, buffer of 32 words, DQ7 polling",
         {{"Program", "buffer"}, {"Poll", "data"}, {"BufferSize", "64"}},
         {{"BufferSize", "32"}}},
    };
    double today = 0;
    for (const Mode& mode : modes) {
        const std::string fcd = FtdiSimFcd(dir, source, logPath, mode.flash, mode.simulator);
        // A configuration that could not be written yields a default Run, whose `ok` is false, so
        // the mode is reported as skipped.
        const Run run = fcd.empty() ? Run{} : RunTool(dir, fcd, logPath, {"A", "-v", "-f", image, "-s", "0"});
        // A fault on the board rules the time out even if the tool reported success, since a speed
        // gained by breaking the flash protocol is no gain.
        if (!run.ok || run.usb.faults != 0) {
            table.Add(Format("A -v, %s", mode.name), "-", "",
                      run.ok ? "skipped: the board saw a fault" : Skipped(run));
            continue;
        }
        const double seconds = static_cast<double>(run.usb.projectedUs) * 1e-6;
        // The first mode that succeeds sets the baseline, so the order of the table matters. With
        // 40 s there, a later 20 s shows as 2.00x, while the baseline's own row has no factor.
        if (today == 0) today = seconds;
        table.Add(Format("A -v, %s", mode.name), Format("%.1f s", seconds),
                  today != seconds ? Format("%.2fx faster than today", today / seconds) : "", "info");
    }
}
