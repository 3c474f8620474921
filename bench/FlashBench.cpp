/*
 * Measures whole flash operations on the demo board: port accesses per word or block, CPU time per
 * access, and the speed of the simulated board. Each Bench function runs a Measure function
 * through RunInChild, gets a struct of figures back and turns it into table rows. CPU figures
 * combine two children, one that counts accesses and one that times the same operation without the
 * counting layer. A `setup` other than 0 marks a run whose figures must not be used.
 */
#include "FlashBench.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "BenchEnv.h"
#include "BenchPorts.h"
#include "BenchProcess.h"
#include "BenchTiming.h"
#include "DemoRun.h"
#include "setup/FlashProgrammer.h"
#include "sim/SimPortIo.h"

namespace {
// Byte counts of the two runs of each operation; the difference gives the cost of one word
// without the fixed cost of entering and leaving EXTEST.
constexpr int kSmall = 2 * 1024;
// On a 2-byte bus the two sizes differ by 6144 bytes, which is 3072 words.
constexpr int kLarge = 8 * 1024;
constexpr int kCpuBytes = 64 * 1024;

// In each array, index 0 is the smaller run and index 1 the larger. Results start at -1, so an
// operation that was not reached can't pass for a success.
struct Traffic {
    int setup = -1;
    int cells = 0;
    int dataWidth = 0;
    int writeCycles = 0;
    int eraseCycles = 0;
    int eraseDelay = 0;
    uint32_t blockSize = 0;
    PortCounts read[2], verify[2], blank[2], write[2], erase[2];
    int eraseResult[2] = {-1, -1}, writeResult[2] = {-1, -1}, verifyResult[2] = {-1, -1};
    int blankResult[2] = {-1, -1}, readMatches = 0;
    uint64_t faults = 0;
};

// The traffic of each operation at two sizes, counted at the back end of the simulated board.
Traffic MeasureTraffic(const std::string& fcdPath) {
    Traffic t;
    auto port = std::make_unique<CountingPort>(MakeDemoBoard(fcdPath));
    // The port goes to the programmer's cable, and the programmer is static, so this pointer stays
    // usable for the rest of the child's run.
    CountingPort* counter = port.get();
    t.setup = SetupDemo(fcdPath, std::move(port));
    if (t.setup != 0) return t;
    FlashProgrammer& fp = DemoProgrammer();
    if (fp.CheckDevice() != 0) {
        // Marks a device check that failed although the set-up itself succeeded.
        t.setup = -2;
        return t;
    }
    t.cells = fp.chain.totalCells;
    t.dataWidth = fp.config.dataWidth;
    t.writeCycles = fp.config.writeCycleCount;
    t.eraseCycles = fp.config.eraseCycleCount;
    t.eraseDelay = fp.config.eraseDelay;
    // The first entry's size stands for the blocks erased below, so the first three blocks of the
    // flash have to share it for the per-block figures to hold.
    t.blockSize = fp.config.eraseBlocks[0].size;
    const int block = static_cast<int>(t.blockSize);
    // Clears the counters, runs one operation and copies them out before anything else touches the
    // port, so set-up and neighbouring operations stay out of the figure.
    auto counted = [&](const std::function<int()>& op, PortCounts& into) {
        counter->counts = {};
        const int result = op();
        into = counter->counts;
        return result;
    };
    // One block, then three: the erased area holds the writes and the blank checks.
    const int blocks[2] = {1, 3};
    for (int k = 0; k < 2; ++k)
        t.eraseResult[k] = counted([&] { return fp.operations.EraseFlash(0, blocks[k] * block); }, t.erase[k]);
    std::string image = MakeImage(kLarge);
    std::vector<uint8_t> bus(image.begin(), image.end());
    // Write and verify both take the bytes in this order, and ReadFlash's result is compared with
    // the same buffer, so nothing is converted back.
    fp.pinMap.ToBusOrder(bus.data(), kLarge);
    const int sizes[2] = {kSmall, kLarge};
    // The second write starts at 0 again and repeats the first 2 KiB with the same bytes, so it
    // asks for no different value there before going on to 8 KiB.
    for (int k = 0; k < 2; ++k)
        t.writeResult[k] = counted([&] { return fp.operations.WriteFlash(bus.data(), 0, sizes[k]); }, t.write[k]);
    std::vector<uint8_t> back(kLarge);
    // Runs after both writes, since the read and the verify need the full image in the flash.
    for (int k = 0; k < 2; ++k) {
        counted([&] { return fp.operations.ReadFlash(back.data(), 0, sizes[k]); }, t.read[k]);
        t.verifyResult[k] =
            counted([&] { return fp.operations.VerifyFlash(bus.data(), 0, sizes[k]); }, t.verify[k]);
        // Starts just past the written 8 KiB, so the larger check covers bytes 8192 to 16383. The
        // three blocks erased above must reach that far.
        t.blankResult[k] = counted([&] { return fp.operations.BlankCheck(kLarge, sizes[k]); }, t.blank[k]);
    }
    // The last read was the 8 KiB one, so the whole buffer holds data from the flash and can be
    // compared at once.
    t.readMatches = back == bus ? 1 : 0;
    if (auto* sim = dynamic_cast<SimPortIo*>(counter->Inner()); sim != nullptr && sim->Board())
        t.faults = sim->Board()->FaultCount();
    return t;
}

// Subtracting the small run cancels the fixed cost. With 100 fixed accesses and 213 per word, 1024
// words take 218212 and 4096 words 872548; the difference over 3072 words is 213. `large` must not
// be below `small`, as the subtraction is unsigned, and `units` must not be zero.
std::string PerUnit(uint64_t small, uint64_t large, uint64_t units) {
    const uint64_t diff = large - small;
    if (diff % units == 0) return std::to_string(diff / units);
    return Format("%.2f", static_cast<double>(diff) / static_cast<double>(units));
}
// Compares whole totals rather than the rounded figure, so one stray access in thousands of words
// is enough to fail even where the table's two decimals would hide it.
bool Equal(uint64_t small, uint64_t large, uint64_t units, uint64_t expected) {
    return large - small == units * expected;
}

// `units` is the number of words or blocks by which the two runs differ, not the size of either.
// Both totals must match exactly: fewer accesses than the stated minimum also give MISSED.
void AddTraffic(BenchTable& table, const char* name, const PortCounts (&c)[2], uint64_t units,
                uint64_t minWrites, uint64_t minReads, const char* formula) {
    const bool ok = Equal(c[0].writes, c[1].writes, units, minWrites) &&
                    Equal(c[0].reads, c[1].reads, units, minReads);
    table.Add(Format("%s: writes / reads", name),
              PerUnit(c[0].writes, c[1].writes, units) + " / " + PerUnit(c[0].reads, c[1].reads, units),
              Format("%s = %llu / %llu", formula, (unsigned long long)minWrites,
                     (unsigned long long)minReads),
              ok ? "ok" : "MISSED");
}

// A counting run fills the access fields and a timing run the seconds, so a caller needs one of
// each. Every figure is for one whole operation, not for one access.
struct CpuFigures {
    int setup = -1;
    double readCpu = 0, writeCpu = 0, readWall = 0;
    uint64_t readAccesses = 0, writeAccesses = 0;
};

// Whole operations over a back end that does nothing (`count`: count instead of timing).
CpuFigures MeasureCpu(const std::string& fcdPath, bool count, bool simulated) {
    CpuFigures f;
    CountingPort* counter = nullptr;
    std::unique_ptr<PortIo> port;
    if (simulated) {
        port = MakeDemoBoard(fcdPath);
    } else if (count) {
        auto c = std::make_unique<CountingPort>();
        counter = c.get();
        port = std::move(c);
    } else {
        port = std::make_unique<NullPort>();
    }
    // The counting layer wraps the simulated board when counts are wanted; a timed run gets the
    // bare board, so the cost of counting stays out of its time.
    if (simulated && count) {
        auto c = std::make_unique<CountingPort>(std::move(port));
        counter = c.get();
        port = std::move(c);
    }
    f.setup = SetupDemo(fcdPath, std::move(port));
    if (f.setup != 0) return f;
    FlashProgrammer& fp = DemoProgrammer();
    std::string image = MakeImage(kCpuBytes);
    std::vector<uint8_t> data(image.begin(), image.end());
    std::vector<uint8_t> back(kCpuBytes);
    // The status of both operations is dropped, because a port that does nothing can't return
    // meaningful flash contents. What matters is how many accesses they make and how long they
    // take.
    auto read = [&] { fp.operations.ReadFlash(back.data(), 0, kCpuBytes); };
    auto write = [&] { fp.operations.WriteFlash(data.data(), 0, kCpuBytes); };
    // One pass of each is enough. The figures fit the timing child because both children run the
    // same lambdas over the same 64 KiB.
    if (count) {
        counter->counts = {};
        read();
        f.readAccesses = counter->counts.Accesses();
        counter->counts = {};
        write();
        f.writeAccesses = counter->counts.Accesses();
        return f;
    }
    const TimedRun r = TimeRounds(read, 0.3, 3);
    f.readCpu = r.cpuSeconds / static_cast<double>(r.rounds);
    f.readWall = r.wallSeconds / static_cast<double>(r.rounds);
    // On the simulated board writeCpu stays 0; BenchSimBoard uses the read figures alone.
    if (!simulated) {
        const TimedRun w = TimeRounds(write, 0.3, 3);
        f.writeCpu = w.cpuSeconds / static_cast<double>(w.rounds);
    }
    return f;
}

// The board alone: a recorded access trace of one read operation, replayed straight into it.
struct ReplayFigures {
    // Besides the set-up's own status this can be -3, set when no simulated board is found beneath
    // the tracer.
    int setup = -1;
    uint64_t accesses = 0;
    double cpu = 0;
};

// Packs each access into 32 bits and passes it on. Bit 31 marks a read, with the address in the
// low 16 bits; a write has its address in bits 8 to 23 and its value in the low byte. A write of
// 0x5A to 0x378 becomes 0x0003785A, a read of 0x379 becomes 0x80000379.
class TracingPort : public CountingPort {
public:
    using CountingPort::CountingPort;
    void Write(uint16_t address, uint8_t value) override {
        if (tracing) trace.push_back(static_cast<uint32_t>(address) << 8 | value);
        CountingPort::Write(address, value);
    }
    uint8_t Read(uint16_t address) override {
        if (tracing) trace.push_back(0x80000000u | address);
        return CountingPort::Read(address);
    }
    void ReadLater(uint16_t address, uint8_t* target) override {
        // A deferred read is recorded at the moment it is asked for, in the same form as an
        // immediate one, so the replay keeps the order of the calls.
        if (tracing) trace.push_back(0x80000000u | address);
        CountingPort::ReadLater(address, target);
    }
    bool tracing = false;
    std::vector<uint32_t> trace;
};

ReplayFigures MeasureReplay(const std::string& fcdPath) {
    ReplayFigures f;
    auto port = std::make_unique<TracingPort>(MakeDemoBoard(fcdPath));
    TracingPort* tracer = port.get();
    f.setup = SetupDemo(fcdPath, std::move(port));
    if (f.setup != 0) return f;
    std::vector<uint8_t> back(kLarge);
    // Recording is on for the read operation alone, which keeps the set-up's accesses out of the
    // trace.
    tracer->tracing = true;
    DemoProgrammer().operations.ReadFlash(back.data(), 0, kLarge);
    tracer->tracing = false;
    auto* sim = dynamic_cast<SimPortIo*>(tracer->Inner());
    if (sim == nullptr || sim->Board() == nullptr) {
        f.setup = -3;
        return f;
    }
    // Board and trace both belong to the tracer, which the static programmer's cable keeps alive,
    // so the references hold throughout the replay.
    SimBoard& board = *sim->Board();
    const std::vector<uint32_t>& trace = tracer->trace;
    // Storing the combined read values in a volatile keeps the compiler from discarding the
    // replayed reads as unused.
    volatile uint8_t sink = 0;
    const TimedRun r = TimeRounds(
        [&] {
            uint8_t x = 0;
            // Undoes the packing of TracingPort: 0x0003785A turns back into address 0x378 and
            // value 0x5A. The board is called directly, with neither cable nor port layer between.
            for (uint32_t e : trace) {
                if (e & 0x80000000u)
                    x ^= board.Read(static_cast<uint16_t>(e & 0xFFFF));
                else
                    board.Write(static_cast<uint16_t>(e >> 8), static_cast<uint8_t>(e));
            }
            sink = x;
        },
        0.3, 3);
    (void)sink;
    // The access count is for one pass over the trace and so is the time below it, which lets the
    // caller divide one by the other.
    f.accesses = trace.size();
    f.cpu = r.cpuSeconds / static_cast<double>(r.rounds);
    return f;
}

std::string Failure(int setup) {
    return Format("skipped: demo setup failed (%d)", setup);
}
}  // namespace

// Needs no board to answer: the set-up runs over a port that does nothing, and the length is taken
// from the chain it leaves behind. A child that returns no result also gives 0.
int BoardCells(const std::string& fcdPath) {
    struct Cells {
        int setup = -1;
        int cells = 0;
    };
    const auto c = RunInChild<Cells>([&] {
        Cells r;
        r.setup = SetupDemo(fcdPath, std::make_unique<NullPort>());
        r.cells = DemoProgrammer().chain.totalCells;
        return r;
    });
    return c && c->setup == 0 ? c->cells : 0;
}

void BenchFlashTraffic(BenchTable& table, const std::string& fcdPath) {
    table.Section("Flash: port traffic per unit on the demo board (measured) vs protocol minimum");
    const auto t = RunInChild<Traffic>([&] { return MeasureTraffic(fcdPath); });
    if (!t || t->setup != 0) {
        table.Add("Flash traffic", "-", "", t ? Failure(t->setup) : "skipped: run failed");
        return;
    }
    const uint64_t n = static_cast<uint64_t>(t->cells);
    // For 100 cells a scan is 213 writes, with 104 reads when captured and 4 when not.
    const uint64_t scanWrites = 2 * n + 13, captureReads = n + 4, plainReads = 4;
    const uint64_t words = static_cast<uint64_t>((kLarge - kSmall) / t->dataWidth);
    // Reckons two scans per bus cycle, and for a written word one cycle beyond the command cycles.
    // Three command cycles make 8 scans, which at 100 cells is 1704 writes and 32 reads per word.
    const uint64_t writeScans = 2 * static_cast<uint64_t>(t->writeCycles + 1);
    const uint64_t eraseScans = 2 * static_cast<uint64_t>(t->eraseCycles);
    table.Add("Board", Format("%d cells, x%d", t->cells, 8 * t->dataWidth),
              Format("scan: 2N+13 writes; N+4 reads captured, 4 not"), "info");
    AddTraffic(table, "Read, per word", t->read, words, scanWrites, captureReads, "1 captured scan");
    AddTraffic(table, "Blank check, per word", t->blank, words, scanWrites, captureReads,
               "1 captured scan");
    AddTraffic(table, "Verify, per word", t->verify, words, scanWrites, captureReads,
               "1 captured scan");
    AddTraffic(table, Format("Write (%d command cycles), per word", t->writeCycles).c_str(),
               t->write, words, writeScans * scanWrites, writeScans * plainReads,
               Format("%llu scans", (unsigned long long)writeScans).c_str());
    // The unit count is 2 because the runs erase one block and three.
    AddTraffic(table, Format("Erase (%d command cycles), per block", t->eraseCycles).c_str(),
               t->erase, 2, eraseScans * scanWrites, eraseScans * plainReads,
               Format("%llu scans", (unsigned long long)eraseScans).c_str());
    // Pauses of 700 ms and 2100 ms differ by 1400 ms over two blocks, so 700 ms per block is
    // compared with the configured delay.
    const uint64_t pausePerBlock = (t->erase[1].pauseMs - t->erase[0].pauseMs) / 2;
    table.Add("Erase, pause per block", Format("%llu ms", (unsigned long long)pausePerBlock),
              Format("EraseDelay = %d ms", t->eraseDelay),
              pausePerBlock == static_cast<uint64_t>(t->eraseDelay) ? "ok" : "MISSED");
    // The access counts mean little if an operation failed on the way, so the outcome of each run
    // gets a row of its own.
    const bool correct = t->eraseResult[0] == 0 && t->eraseResult[1] == 0 && t->writeResult[0] == 0 &&
                         t->writeResult[1] == 0 && t->verifyResult[0] == 0 && t->verifyResult[1] == 0 &&
                         t->blankResult[0] == 0 && t->blankResult[1] == 0 && t->readMatches == 1;
    table.Add("Results of these runs (all succeed, read == written)", correct ? "all good" : "WRONG",
              "all good", correct ? "ok" : "MISSED");
    table.Add("Board faults during these runs", std::to_string(t->faults), "0",
              t->faults == 0 ? "ok" : "MISSED");
}

void BenchFlashCpu(BenchTable& table, const std::string& fcdPath) {
    table.Section("Tool: CPU time per port access, whole operations, do-nothing back end");
    const auto counts = RunInChild<CpuFigures>([&] { return MeasureCpu(fcdPath, true, false); });
    const auto cpu = RunInChild<CpuFigures>([&] { return MeasureCpu(fcdPath, false, false); });
    if (counts && cpu && counts->setup == 0 && cpu->setup == 0) {
        // One operation's CPU time over one operation's accesses: 10 ms for a million accesses is
        // 10 ns.
        const double readNs = cpu->readCpu * 1e9 / static_cast<double>(counts->readAccesses);
        const double writeNs = cpu->writeCpu * 1e9 / static_cast<double>(counts->writeAccesses);
        table.Add(Format("Read of %d KiB: CPU per access", kCpuBytes / 1024), Format("%.2f ns", readNs),
                  "<= 20 ns", readNs <= 20 ? "ok" : "MISSED");
        table.Add(Format("Write of %d KiB: CPU per access", kCpuBytes / 1024), Format("%.2f ns", writeNs),
                  "<= 20 ns", writeNs <= 20 ? "ok" : "MISSED");
    } else {
        table.Add("Tool CPU per access", "-", "<= 20 ns", "skipped: run failed");
    }
}

void BenchSimBoard(BenchTable& table, const std::string& fcdPath) {
    table.Section("Simulated board in-process: port accesses per second (target >= 20 million)");
    const auto simCounts = RunInChild<CpuFigures>([&] { return MeasureCpu(fcdPath, true, true); });
    const auto simTime = RunInChild<CpuFigures>([&] { return MeasureCpu(fcdPath, false, true); });
    if (simCounts && simTime && simCounts->setup == 0 && simTime->setup == 0) {
        // This rate includes the tool's own work on top of the board's: 5 million accesses in 0.2
        // s of CPU time make 25 M/s. The replay below leaves the tool out.
        const double rate = static_cast<double>(simCounts->readAccesses) / simTime->readCpu;
        table.Add(Format("Tool + board, read of %d KiB", kCpuBytes / 1024),
                  Format("%.1f M/s", rate / 1e6), ">= 20 M/s", rate >= 20e6 ? "ok" : "MISSED");
    } else {
        table.Add("Tool + board", "-", ">= 20 M/s", "skipped: run failed");
    }
    const auto replay = RunInChild<ReplayFigures>([&] { return MeasureReplay(fcdPath); });
    if (replay && replay->setup == 0) {
        const double rate = static_cast<double>(replay->accesses) / replay->cpu;
        table.Add(Format("Board alone, replayed trace of a %d KiB read", kLarge / 1024),
                  Format("%.1f M/s", rate / 1e6), ">= 20 M/s", rate >= 20e6 ? "ok" : "MISSED");
    } else {
        table.Add("Board alone", "-", ">= 20 M/s", "skipped: run failed");
    }
}
