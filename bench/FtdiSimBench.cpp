/*
 * Runs bsrflash on the demo board behind an emulated FTDI adapter and turns the figures in the
 * board's log into table rows with verdicts. Each measurement takes the same path: FtdiSimFcd
 * writes the board's FCD file with the keys of the run, RunTool starts the program on it, and
 * ReadUsbSummary parses the log. Times held against a target are the projected ones from that log,
 * not the host's. The runs of one benchmark share a scratch directory, so files and flash content
 * left by one run can serve a later one, and their order matters.
 */
#include "FtdiSimBench.h"

#include <cstdio>
#include <string>
#include <utility>

#include "BenchEnv.h"
#include "BenchProcess.h"

namespace {

// Being a multiple of 64 bytes, the size splits into whole words (524288) and whole 32-word
// buffers (16384). The start address 1048576, the block count of the floor and the row titles are
// written for 1 MiB separately and must change with it.
constexpr size_t kImage = 1024 * 1024;
// Kept as text because it goes into the FCD file as it stands; the section titles repeat it as 30
// MHz.
constexpr const char* kFrequency = "30000000";
// The demo flash's typical word program time, honoured as idle clocks.
constexpr const char* kWriteDelayUs = "20";

// What the emulated adapter's log says about a run.
struct UsbSummary {
    // Set only when the numbers of both summary lines were read; until then the other fields may
    // be zero or partly filled.
    bool found = false;
    unsigned long long commandBytes = 0, answerBytes = 0, writes = 0, reads = 0, clocks = 0;
    // The clock rate the log reports. Clock counts are divided by it to get times, so zero has to
    // be ruled out first.
    unsigned hz = 0;
    // projectedUs includes the pauses, which is why pauseUs is taken off before the comparison
    // with tckUs.
    unsigned long long projectedUs = 0, tckUs = 0, roundTrips = 0, pauseUs = 0;
    // Comes from the board's own summary line, while the other numbers come from the adapter's.
    unsigned long long faults = 0;
};

// Searches from the end, so the last summaries count when a log holds several. A log lacking
// either line gives a result with found still false.
UsbSummary ReadUsbSummary(const std::string& logPath) {
    UsbSummary s;
    const std::string log = ReadFile(logPath);
    const size_t board = log.rfind("summary: ");
    const size_t usb = log.rfind("mpsse summary: ");
    if (board == std::string::npos || usb == std::string::npos) return s;
    unsigned long long accesses = 0, simulated = 0, words = 0, sectors = 0;
    // The board's own summary line (the log may start with it).
    size_t boardLine = log.rfind("\nsummary: ");
    // The newline in the search keeps "mpsse summary: " from matching, and the +1 steps over it so
    // that sscanf starts at the word itself. Otherwise rfind with position 0 accepts a match at
    // the very start of the log and nowhere else.
    boardLine = boardLine != std::string::npos ? boardLine + 1 : log.rfind("summary: ", 0);
    // sscanf returns how many fields it converted, so 5 here and 10 below mean that each number
    // was read; a line cut short counts as not found.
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
    // Each call starts from a new copy, so the keys of an earlier run do not pile up.
    const std::string path = MakeDemoFcd(dir, source, logPath);
    if (path.empty()) return "";
    // The first key of a name wins, so this WriteDelay beats one passed in `flash`: callers can
    // add other keys but not change this one.
    FcdKeys flashKeys = {{"WriteDelay", kWriteDelayUs}};
    flashKeys.insert(flashKeys.end(), flash.begin(), flash.end());
    std::string text = WithKeys(ReadFile(path), "Cable", {{"Driver", "ftdi-sim"}, {"Frequency", kFrequency}});
    text = WithKeys(WithKeys(std::move(text), "Flash", flashKeys), "Simulator", simulator);
    // Replaces the copy in place. An empty result tells the caller that there is nothing to run.
    return WriteFile(path, text) ? path : "";
}

// A default Run counts as failed, with status -1 and ok false; callers use one when the FCD file
// could not be written.
struct Run {
    ProcessRun process;
    UsbSummary usb;
    bool ok = false;
};

// The operation letter in `args` stays first. The scratch directory is also the working directory,
// so bare names such as one.bin end up there and go away with it.
Run RunTool(const BenchDir& dir, const std::string& fcd, const std::string& logPath,
            const std::vector<std::string>& args) {
    Run run;
    std::vector<std::string> full = args;
    full.insert(full.end(), {"-c", fcd});
    run.process = RunProcess(ToolBinary(), full, dir.Path());
    run.usb = ReadUsbSummary(logPath);
    // The exit status alone is not enough: without a readable summary there would be no figures to
    // put in the table.
    run.ok = run.process.status == 0 && run.process.out.find(">>> SUCCESS <<<") != std::string::npos &&
             run.usb.found;
    return run;
}

std::string Skipped(const Run& run) {
    return run.process.status != 0 ? Format("skipped: bsrflash ended with status %d", run.process.status)
                                   : std::string("skipped: no summary in the board's log");
}

}  // namespace

// Finds the cost per word by subtracting one-word runs from full ones, then takes totals from a
// single A -v. Reads and writes are judged separately, so a failed read still leaves the write
// figures.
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
    const double words = static_cast<double>(kImage / 2);

    // Round trips of a read and of a write of the whole image, less those of a one-word run
    // (the ID check and the set-up walks, the read-back at the end).
    const Run readOne = RunTool(dir, fcd, logPath, {"R", "-f", "one.bin", "-s", "1048576", "-l", "2"});
    const Run read = RunTool(dir, fcd, logPath, {"R", "-f", "back.bin", "-s", "1048576", "-l", length});
    // Writes the two bytes that the first read left in one.bin, so it has to come after that read.
    const Run writeOne = RunTool(dir, fcd, logPath, {"W", "-f", "one.bin", "-s", "0", "-l", "2"});
    // Starts 1 MiB above the word just written, so the two writes do not overlap.
    const Run write = RunTool(dir, fcd, logPath, {"W", "-f", image, "-s", "1048576"});
    if (!readOne.ok || !read.ok) {
        table.Add("R of 1 MiB", "-", "", Skipped(read.ok ? readOne : read));
    } else {
        // Over 524288 words the limit of 1/64 allows 8192 extra round trips. The subtraction is
        // unsigned and relies on the long read taking no fewer trips than the short one.
        const double perWord = static_cast<double>(read.usb.roundTrips - readOne.usb.roundTrips) / words;
        table.Add("R: USB round trips per read word", Format("1/%.0f", perWord > 0 ? 1.0 / perWord : 0.0),
                  "<= 1/64", perWord <= 1.0 / 64 ? "ok" : "MISSED");
        table.Add("R: projected wall time", Format("%.1f s", static_cast<double>(read.usb.projectedUs) * 1e-6), "",
                  "info");
    }
    if (!writeOne.ok || !write.ok) {
        table.Add("W of 1 MiB", "-", "", Skipped(write.ok ? writeOne : write));
    } else {
        // Made signed before subtracting, because the long write may take fewer trips than the
        // short one: a difference of -3 has to stay -3 and pass, not wrap to a huge number.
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
    // Shows how much the USB traffic adds to the bare clocks. With 50 s projected, 14 s of pauses
    // and 30 s of TCK it is 36 / 30 = 1.2, within the limit. Without clocks it stays 0, which the
    // check below counts as a miss.
    const double ratio = tck > 0 ? (projected - pauses) / tck : 0;
    table.Add("A -v: projected time less pauses / pure TCK time", Format("%.3f", ratio), "<= 1.25",
              ratio > 0 && ratio <= 1.25 ? "ok" : "MISSED");
    table.Add("A -v: USB round trips", Format("%llu", s.roundTrips), "", "info");
    table.Add("A -v: MPSSE command bytes / TCK clocks",
              Format("%.3f", s.clocks > 0 ? static_cast<double>(s.commandBytes) / static_cast<double>(s.clocks) : 0),
              "", "info");
    table.Add("A -v: board faults", Format("%llu", s.faults), "0", s.faults == 0 ? "ok" : "MISSED");
    table.Add("A -v: host wall time of the emulated run", Format("%.1f s", all.process.wallSeconds), "", "info");
}

void BenchFtdiSimProgramming(BenchTable& table, const std::string& source) {
    table.Section("A -v of a 1 MiB image, half of it 0xFF, through ftdi-sim at 30 MHz (projected)");
    BenchDir dir("ftdi-sim-modes");
    const std::string logPath = dir.File("board.log");
    // This copy only shows that the demo board is there; each mode writes its own FCD file in the
    // loop.
    if (ToolBinary().empty() || MakeDemoFcd(dir, source, logPath).empty()) {
        table.Add("ftdi-sim programming modes", "-", "", "skipped: no demo board");
        return;
    }
    const std::string image = dir.File("half-blank.bin");
    WriteFile(image, MakeHalfBlankImage(kImage));
    struct Mode {
        const char* name;
        FcdKeys flash;
        FcdKeys simulator;
    };
    // The first mode has to turn SkipBlank off by key, since the second skips blank words with no
    // keys at all. The last sets the buffer on both sides, in [Flash] for the tool and in
    // [Simulator] for the chip.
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
        const Run run = fcd.empty() ? Run{} : RunTool(dir, fcd, logPath, {"A", "-v", "-f", image, "-s", "0"});
        // A time reached with board faults is not reported, as it would not stand for a proper
        // programming run.
        if (!run.ok || run.usb.faults != 0) {
            table.Add(Format("A -v, %s", mode.name), "-", "",
                      run.ok ? "skipped: the board saw a fault" : Skipped(run));
            continue;
        }
        const double seconds = static_cast<double>(run.usb.projectedUs) * 1e-6;
        // The first mode that yields a time becomes the base, and its own row shows no ratio. With
        // a base of 40 s, a mode of 25 s reads 1.60x.
        if (today == 0) today = seconds;
        table.Add(Format("A -v, %s", mode.name), Format("%.1f s", seconds),
                  today != seconds ? Format("%.2fx faster than today", today / seconds) : "", "info");
    }
}

void BenchFtdiSimPacing(BenchTable& table, const std::string& source) {
    // The demo chip: 20 us a word, a 32-word buffer half a word's time per word (320 us), 500 ms
    // a block; its CFI table gives 2^4 us, 2^8 us and 2^9 ms, and 2^5 us as the longest word,
    // which I puts in the FCD file.
    constexpr double kBufferUs = 320, kEraseMs = 500;
    // Used for the floor alone; the BufferSize keys below describe the same buffer as text and
    // have to agree with it.
    constexpr int kLineWords = 32;
    table.Section("Paced polls through ftdi-sim at 30 MHz: A -v of 1 MiB of random data (chip 20 us a word, 320 us a "
                  "32-word buffer, 500 ms a block; [Flash] times as I fills them: 16 us, 256 us, 512 ms, longest word 32 us)");
    BenchDir dir("ftdi-sim-pace");
    const std::string logPath = dir.File("board.log");
    if (ToolBinary().empty() || MakeDemoFcd(dir, source, logPath).empty()) {
        table.Add("ftdi-sim paced polls", "-", "", "skipped: no demo board");
        return;
    }
    const std::string image = dir.File("random.bin");
    const std::string bytes = MakeImage(kImage);
    WriteFile(image, bytes);
    const FcdKeys cfiTimes = {{"WordProgramTime", "16"},
                              {"BufferProgramTime", "256"},
                              {"BlockEraseTime", "512"},
                              {"WordProgramTimeMax", "32"}};
    // Takes the keys by value and puts the chip times after them, so a time given by the caller
    // would win over the one here.
    auto with = [&cfiTimes](FcdKeys keys) {
        keys.insert(keys.end(), cfiTimes.begin(), cfiTimes.end());
        return keys;
    };
    // Writes a new FCD file for each run and counts board faults as failure, so later code needs
    // to test ok alone.
    auto run = [&](const FcdKeys& flash, const FcdKeys& simulator, const std::vector<std::string>& args) {
        const std::string fcd = FtdiSimFcd(dir, source, logPath, flash, simulator);
        Run r = fcd.empty() ? Run{} : RunTool(dir, fcd, logPath, args);
        r.ok = r.ok && r.usb.faults == 0;
        return r;
    };
    const std::vector<std::string> all = {"A", "-v", "-f", image, "-s", "0"};
    // Has neither polling nor time keys: this is the blind-delay run that the other modes are
    // compared with.
    const Run word = run({}, {}, all);
    const Run buffer = run(with({{"Poll", "data"}, {"Program", "buffer"}, {"BufferSize", "64"}}), {{"BufferSize", "32"}}, all);
    const Run dq7 = run(with({{"Poll", "data"}, {"PollWrite", "1"}}), {}, all);
    const Run dq6 = run(with({{"Poll", "toggle"}, {"PollWrite", "1"}}), {}, all);
    // The erase and the verify that both A -v runs contain, each run alone, so that the
    // programming of the two modes can be set against each other.
    const Run verify = run({}, {}, {"V", "-f", image, "-s", "0"});
    // The erase runs follow the verify, which needs the image still in the flash.
    const std::vector<std::string> erase = {"E", "-s", "0", "-l", std::to_string(kImage)};
    const Run eraseWord = run({}, {}, erase);
    // Polled like the buffer run, so that this erase time can be taken off that run's total.
    const Run eraseBuffer = run(with({{"Poll", "data"}}), {}, erase);
    // The clocks of one captured scan: a read's, less those of a one-word read.
    const Run readOne = run({}, {}, {"R", "-f", "one.bin", "-s", "0", "-l", "2"});
    // 65536 bytes are 32768 words, which leaves 32767 scans once the one-word read is taken off.
    const Run read = run({}, {}, {"R", "-f", "back.bin", "-s", "0", "-l", "65536"});
    auto seconds = [](const Run& r) { return static_cast<double>(r.usb.projectedUs) * 1e-6; };
    // The word run and the scan time are the base of the rows below, so nothing further can be
    // worked out without them.
    if (!word.ok || !read.ok || !readOne.ok || read.usb.hz == 0) {
        table.Add("A -v word by word", "-", "", Skipped(word.ok ? read : word));
        return;
    }
    // The difference cancels the set-up clocks that both reads share. If each further word costs
    // 240 clocks at 30 MHz, a scan takes 8 us.
    const double scanUs = static_cast<double>(read.usb.clocks - readOne.usb.clocks) / 32767.0 * 1e6 / read.usb.hz;
    table.Add("One data scan (220 cells and the TAP's steps)", Format("%.2f us", scanUs), "", "info");
    table.Add("A -v, word by word (WriteDelay=20, EraseDelay=600)", Format("%.1f s", seconds(word)),
              "before 55.7 s", "info");
    if (buffer.ok) {
        // The floor: two scans for each of a buffer's cycles (unlock, 0x25, count, its words,
        // 0x29), the buffer's and the blocks' busy times, one scan per verified word.
        double floorUs = 0;
        const size_t lineBytes = 2 * kLineWords;
        for (size_t line = 0; line < bytes.size(); line += lineBytes) {
            int used = 0;
            // Words of 0xFFFF need no programming and are left out. The casts matter where char is
            // signed: a 0xFF byte would then be -1 and never equal 0xFF.
            for (size_t w = line; w < line + lineBytes; w += 2)
                if (static_cast<uint8_t>(bytes[w]) != 0xFF || static_cast<uint8_t>(bytes[w + 1]) != 0xFF) ++used;
            // The 5 covers two unlock cycles, 0x25, the count and 0x29. A full buffer at 8 us a
            // scan costs 2 x 37 x 8 + 320 = 912 us, while an entirely blank one costs nothing.
            if (used > 0) floorUs += 2.0 * (used + 5) * scanUs + kBufferUs;
        }
        // 8 x 8 KiB make the first 64 KiB and 15 x 64 KiB the remaining 960, so 23 blocks add 11.5
        // s of erasing.
        const int blocks = 8 + 15;  // 8 KiB boot blocks, then 64 KiB ones, up to 1 MiB
        // With full buffers and 8 us a scan, the parts are about 14.9 s of programming, 11.5 s of
        // erasing and 4.2 s of verifying, a floor near 30.6 s.
        floorUs += blocks * kEraseMs * 1000 + static_cast<double>(kImage / 2) * scanUs;
        const double floorS = floorUs * 1e-6;
        const double ratio = seconds(buffer) / floorS;
        const double faster = seconds(word) / seconds(buffer);
        table.Add("A -v, buffer of 32 words, DQ7 polling", Format("%.1f s", seconds(buffer)), "before 36.3 s (34.1 s without the time keys)",
                  "info");
        table.Add("  its floor (cycle scans, busy times, verify)", Format("%.1f s", floorS), "", "info");
        table.Add("  buffer / its floor", Format("%.2f x", ratio), "<= 1.2 x", ratio <= 1.2 ? "ok" : "MISSED");
        // The target column also gives the ratio a run at the floor would reach, which shows
        // whether the chip's busy times leave room for 2 x at all.
        table.Add("  word by word / buffer", Format("%.2f x", faster), "2 x (floor allows " +
                  Format("%.2f x", seconds(word) / floorS) + ")", faster >= 2 ? "ok" : "MISSED");
        table.Add("  USB round trips (the verify's about 1 per 73 words)", Format("%llu", buffer.usb.roundTrips),
                  "before 39973", "info");
        if (eraseWord.ok && eraseBuffer.ok && verify.ok) {
            // The runs before the verify wrote the image, so V reads and compares all of it.
            const double wordProgram = seconds(word) - seconds(eraseWord) - seconds(verify);
            // Takes off the polled erase, not the blind one used for the word run, since each
            // total contains its own kind of erase.
            const double bufferProgram = seconds(buffer) - seconds(eraseBuffer) - seconds(verify);
            table.Add("  erase (blind, EraseDelay=600 / polled) and verify of both",
                      Format("%.1f / %.1f s, %.1f s", seconds(eraseWord), seconds(eraseBuffer), seconds(verify)), "",
                      "info");
            table.Add("  programming alone: word by word / buffer",
                      Format("%.1f / %.1f s = %.2f x", wordProgram, bufferProgram, wordProgram / bufferProgram), "",
                      "info");
        } else {
            table.Add("  erase and verify alone", "-", "", Skipped(!eraseWord.ok ? eraseWord : !eraseBuffer.ok ? eraseBuffer : verify));
        }
    } else {
        table.Add("A -v, buffer of 32 words", "-", "", Skipped(buffer));
    }
    // Holds references to the runs above, which outlive the array, so their captured output is not
    // copied.
    const struct {
        const char* name;
        const Run& run;
        const char* before;
    } polled[] = {{"A -v, PollWrite=1, DQ7 polling", dq7, "before 146.7 s"}, {"A -v, PollWrite=1, DQ6 toggle", dq6, "before 146.7 s"}};
    for (const auto& p : polled) {
        if (!p.run.ok) {
            table.Add(p.name, "-", "", Skipped(p.run));
            continue;
        }
        // Polling each word is held to 1.2 times the blind run: against 50 s, a polled run may
        // take up to 60 s.
        const double ratio = seconds(p.run) / seconds(word);
        table.Add(p.name, Format("%.1f s (%.2f x word by word)", seconds(p.run), ratio),
                  std::string("<= 1.2 x; ") + p.before, ratio <= 1.2 ? "ok" : "MISSED");
    }
}
