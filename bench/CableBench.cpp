/*
 * Counts the port accesses of single scans and times the same scans over a port that does nothing,
 * then adds the measured figure, the expected one and a verdict to the table. Each measurement
 * opens its own cable. The CPU part divides the timed cost of a scan by an access count taken
 * beforehand, so no counting runs inside the timed loop.
 */
#include "CableBench.h"

#include <memory>
#include <vector>

#include "BenchPorts.h"
#include "BenchTiming.h"
#include "support/BitBangRig.h"

namespace {
// A cable opened on `port`, resting in Select-DR-Scan as every scan expects.
struct OpenRig {
    // The order matters: the cable owns its port before Open, and the TAP is reset once the cable
    // is open.
    explicit OpenRig(std::unique_ptr<PortIo> port) {
        cable.SetPortIo(std::move(port));
        cable.Open(0);
        cable.ResetTap();
    }
    BitBangRig cable;
};

std::vector<int> DrivePattern(int cells) {
    std::vector<int> drive(static_cast<size_t>(cells));
    // Repeats every five cells as 0, 1, 0, 0, 1, so the data holds both levels and both
    // transitions.
    for (int i = 0; i < cells; ++i) drive[static_cast<size_t>(i)] = (i * 7 + 3) % 5 < 2 ? 1 : 0;
    return drive;
}

std::string Verdict(bool ok) { return ok ? "ok" : "MISSED"; }

// Traffic of one call, counted.
template <typename Body>
PortCounts Count(Body body) {
    auto port = std::make_unique<CountingPort>();
    // Kept because ownership of the port moves into the cable; the pointer is good as long as
    // `open` lives.
    CountingPort* counter = port.get();
    OpenRig open(std::move(port));
    // Drops the accesses made by opening and resetting, so the result holds those of `body` alone.
    counter->counts = {};
    body(open.cable);
    return counter->counts;
}
}  // namespace

void BenchCableTraffic(BenchTable& table, int cells) {
    const std::vector<int> drive = DrivePattern(cells);
    std::vector<int> capture(static_cast<size_t>(cells));
    const uint64_t n = static_cast<uint64_t>(cells);

    table.Section(Format("Cable: port traffic per scan (%d cells, counted at the back end)", cells));
    const PortCounts plain = Count([&](BitBangRig& c) { c.ScanDr(cells, drive.data(), nullptr); });
    const PortCounts captured =
        Count([&](BitBangRig& c) { c.ScanDr(cells, drive.data(), capture.data()); });
    const PortCounts ir = Count([&](BitBangRig& c) { c.ScanIr(8, 0x5A); });
    // A board of 100 cells must show exactly 213 writes and 4 reads; fewer accesses than the
    // formula also count as missed.
    table.Add("ScanDr without capture: writes / reads",
              Format("%llu / %llu", (unsigned long long)plain.writes, (unsigned long long)plain.reads),
              Format("2N+13 / 4 = %llu / 4", (unsigned long long)(2 * n + 13)),
              Verdict(plain.writes == 2 * n + 13 && plain.reads == 4));
    table.Add("ScanDr with capture: writes / reads / syncs",
              Format("%llu / %llu / %llu", (unsigned long long)captured.writes,
                     (unsigned long long)captured.reads, (unsigned long long)captured.syncs),
              Format("2N+13 / N+4 / 1 = %llu / %llu / 1", (unsigned long long)(2 * n + 13),
                     (unsigned long long)(n + 4)),
              Verdict(captured.writes == 2 * n + 13 && captured.reads == n + 4 && captured.syncs == 1));
    table.Add("ScanIr of 8 bits: writes / reads",
              Format("%llu / %llu", (unsigned long long)ir.writes, (unsigned long long)ir.reads),
              "2L+16 / L+5 = 32 / 13", Verdict(ir.writes == 32 && ir.reads == 13));
}

void BenchCableCpu(BenchTable& table, int cells) {
    const std::vector<int> drive = DrivePattern(cells);
    std::vector<int> capture(static_cast<size_t>(cells));
    const PortCounts plain = Count([&](BitBangRig& c) { c.ScanDr(cells, drive.data(), nullptr); });
    const PortCounts captured =
        Count([&](BitBangRig& c) { c.ScanDr(cells, drive.data(), capture.data()); });

    table.Section("Cable: CPU time per port access, back end that does nothing (target <= 20 ns)");
    struct Case {
        const char* name;
        bool capture;
    };
    for (const Case& c : {Case{"ScanDr without capture", false}, Case{"ScanDr with capture", true}}) {
        const PortCounts counts = c.capture ? captured : plain;
        OpenRig open(std::make_unique<NullPort>());
        int* target = c.capture ? capture.data() : nullptr;
        const TimedRun run = TimeRounds([&] { open.cable.ScanDr(cells, drive.data(), target); });
        // Spreads the CPU time over rounds times accesses: 2 ms for 1000 rounds of 200 accesses is
        // 10 ns each.
        const double ns = run.cpuSeconds * 1e9 / (static_cast<double>(run.rounds) *
                                                  static_cast<double>(counts.Accesses()));
        table.Add(Format("%s: CPU per access", c.name), Format("%.2f ns", ns), "<= 20 ns",
                  Verdict(ns <= 20.0));
    }
}
