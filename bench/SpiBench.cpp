/*
 * Measures serial NOR flash access through a boundary-scan chain in two ways. The first drives an
 * in-process simulated board directly: it erases, programs and reads back 64 KiB, and turns
 * differences of the master's scan counter into scans per data bit. The second runs the built tool
 * as a separate process on a scratch copy of the example board and scales the projected time in
 * its log to the whole chip. The quad scan ratio of the first part supplies the floor printed
 * beside the second part's read, so the direct runs come first.
 */
#include "SpiBench.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <memory>
#include <vector>

#include "BenchEnv.h"
#include "BenchProcess.h"
#include "BenchTable.h"
#include "cable/BitBangCable.h"
#include "cable/OpenCable.h"
#include "chain/ScanChain.h"
#include "flash/ScanBus.h"
#include "flash/SpiErasePlan.h"
#include "flash/SpiNorFlash.h"
#include "flash/SpiPinMap.h"
#include "flash/SpiScanMaster.h"
#include "sim/SimBoard.h"
#include "sim/SimDeviceFromBsdl.h"
#include "sim/SimPortIo.h"

namespace {

constexpr uint32_t kChipBytes = 4u << 20;
constexpr size_t kBytes = 64 * 1024;
constexpr double kTckHz = 30e6;

// The projected time the emulated adapter's log gives for a run ("... <t> us projected, <t> us
// of TCK ..."), 0 when there is none.
double ProjectedSeconds(const std::string& log) {
    // The search runs backwards, so when the log holds several summaries the last one counts.
    const size_t at = log.rfind("mpsse summary: ");
    if (at == std::string::npos) return 0;
    const size_t hz = log.find(" Hz, ", at);
    if (hz == std::string::npos) return 0;
    unsigned long long us = 0;
    // Microseconds become seconds: 2500000 in the log returns 2.5, which the caller's factor of 64
    // turns into 160 s.
    return std::sscanf(log.c_str() + hz, " Hz, %llu us projected", &us) == 1 ? static_cast<double>(us) * 1e-6 : 0;
}

// R and A -v of 64 KiB through ftdi-sim at 30 MHz on examples/spi-demo.fcd, projected to 4 MiB.
void BenchSpiFtdiSim(BenchTable& table, double floorQuad) {
    BenchDir dir("spi-ftdi-sim");
    const std::string examples = SourceDir() + "/examples";
    std::string text = ReadFile(examples + "/spi-demo.fcd");
    text = WithKeys(std::move(text), "Chain", {{"Device", examples + "/demo.bsd"}});
    text = WithKeys(std::move(text), "Cable", {{"Driver", "ftdi-sim"}, {"Frequency", "30000000"}});
    text = WithKeys(std::move(text), "Simulator", {{"Image", dir.File("image.bin")}, {"Log", dir.File("board.log")}});
    const std::string fcd = dir.File("spi.fcd");
    if (text.empty() || !WriteFile(fcd, text) || !WriteFile(dir.File("data.bin"), MakeImage(kBytes))) {
        table.Add("Serial flash through ftdi-sim", "-", "", "skipped: no scratch files");
        return;
    }
    // 4 MiB over 64 KiB is 64. The projection is linear, so fixed costs of a run, such as
    // start-up, are multiplied too.
    const double scale = static_cast<double>(kChipBytes) / kBytes;
    struct Case {
        const char* figure;
        std::vector<std::string> args;
        double floor;  // 0: none
    } cases[] = {
        {"R of 4 MiB (quad), projected from 64 KiB", {"R", "-f", "back.bin", "-l", "65536"}, floorQuad},
        {"A -v of 4 MiB, projected from 64 KiB", {"A", "-v", "-f", "data.bin"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-c", fcd});
        const ProcessRun run = RunProcess(ToolBinary(), args, dir.Path());
        const double seconds = ProjectedSeconds(ReadFile(dir.File("board.log"))) * scale;
        // A zero time means no summary could be read from the log. Only this case is skipped; the
        // loop goes on with the next one.
        if (run.status != 0 || seconds <= 0) {
            table.Add(c.figure, "-", "", Format("skipped: bsrflash ended with status %d", run.status));
            continue;
        }
        table.Add(c.figure, Format("%.0f s", seconds), c.floor > 0 ? Format("floor %.0f s", c.floor) : "", "info");
    }
}

}  // namespace

void BenchSpi(BenchTable& table) {
    table.Section("Serial NOR flash on the scan bus: 4 MiB chip on the demo device (Driver=sim), 64 KiB each");
    const std::string bsdl = SourceDir() + "/examples/demo.bsd";
    ScanChain chain;
    SimDeviceDescription device;
    std::string reason;
    // A failure here or in the board setup below returns before the ftdi-sim runs as well, since
    // their floor comes from the figures measured here.
    if (chain.AddDevice(bsdl) != 0 || LoadSimDeviceFromBsdl(bsdl, device, reason) != 0) {
        table.Add("Serial flash", "-", "", "skipped: no demo device");
        return;
    }
    SimBoardConfig config;
    config.spi = true;
    config.spiFlash.sizeBytes = kChipBytes;
    // One set of names feeds both the board's wiring and the master's pin map, so the two sides
    // agree on which pin carries which signal.
    SpiPinNames names{"29", "31", "32", "33", "34", "36"};
    config.sckPin = names.sck;
    config.mosiPin = names.mosi;
    config.misoPin = names.miso;
    config.csPin = names.cs;
    config.wpPin = names.wp;
    config.holdPin = names.hold;
    std::unique_ptr<SimBoard> built;
    SpiPinMap pins;
    // The chip starts filled with 0xFF, the erased state of NOR flash.
    if (BuildSimBoard(config, std::move(device), std::vector<uint8_t>(kChipBytes, 0xFF), built, reason) != 0 ||
        pins.Assign(names, chain.device, reason) != 0) {
        table.Add("Serial flash", "-", "", "skipped: " + reason);
        return;
    }
    // Taken before ownership moves into the port object held by the cable; the pointer is needed
    // later for the chip memory and the fault count.
    SimBoard* board = built.get();
    BitBangCable cable(std::make_unique<SimPortIo>(std::move(built), "", ""));
    OpenCable(cable, 0);
    chain.Attach(&cable);
    ScanBus bus(chain);
    bus.EnterExtest();
    SpiScanMaster master(bus, pins);
    master.DriveIdle();
    SpiNorFlash flash(master);
    flash.WakeAndReset();
    SpiNorParameters chip;
    std::vector<SpiEraseStep> steps;
    const std::string image = MakeImage(kBytes);
    std::vector<uint8_t> data(image.begin(), image.end());
    std::vector<uint8_t> back(kBytes);
    const double bits = 8.0 * kBytes;
    // Each step runs only if the ones before it succeeded. The first session asks for single-line
    // reads (false); the later one asks for quad (true).
    bool good = flash.ReadParameters(chip, reason) == 0 && flash.Begin(chip, false, reason) == 0 &&
                PlanSpiErase(chip, 0, kBytes, steps, reason) == 0 && flash.Erase(steps, nullptr, reason) == 0;
    // Sampled after the erase, so its scans stay out of the programming figure.
    uint64_t scans = master.Scans();
    const uint64_t polls = flash.StatusPolls();
    good = good && flash.Program(0, data, nullptr, reason) == 0;
    // The divisor is 524288 data bits, so command, address and status scans show up as overhead in
    // the ratio.
    const double program = static_cast<double>(master.Scans() - scans) / bits;
    const double pollsPerPage = static_cast<double>(flash.StatusPolls() - polls) / (kBytes / chip.pageBytes);
    scans = master.Scans();
    good = good && flash.Read(0, back, nullptr, reason) == 0 && back == data;
    const double single = static_cast<double>(master.Scans() - scans) / bits;
    // The single session is closed before the quad one opens, and QuadInUse must confirm the mode,
    // or single reads could be reported as quad.
    good = good && flash.End(reason) == 0 && flash.Begin(chip, true, reason) == 0 && flash.QuadInUse();
    // Sampled again so that the scans spent switching sessions are not charged to the quad read.
    scans = master.Scans();
    // Clears the result of the single read; otherwise the comparison could pass on old bytes.
    std::fill(back.begin(), back.end(), 0);
    good = good && flash.Read(0, back, nullptr, reason) == 0 && back == data && flash.End(reason) == 0;
    const double quad = static_cast<double>(master.Scans() - scans) / bits;
    // Looks at the simulated chip's memory directly, independent of the read path. Only the first
    // 64 KiB are compared, the length of data.
    const bool stored = std::equal(data.begin(), data.end(), board->SpiFlash().Memory().begin());
    // Lower is better, and a value equal to the target passes.
    auto verdict = [](double value, double target) { return value <= target ? "ok" : "MISSED"; };
    table.Add("Read, single (0x03): data scans per bit", Format("%.3f", single), "<= 2.05", verdict(single, 2.05));
    table.Add("Read, quad (0x6B): data scans per bit", Format("%.3f", quad), "<= 0.55", verdict(quad, 0.55));
    table.Add("Page program: data scans per programmed bit", Format("%.3f", program), "<= 2.1",
              verdict(program, 2.1));
    table.Add("Page program: status questions per page", Format("%.2f", pollsPerPage), "", "info");
    // A whole-chip read through a 30 MHz cable takes at least the register's bits of every scan.
    const int cells = chain.totalCells;
    // Cells times scans per bit gives TCK cycles per data bit. With 100 cells and 0.5 scans per
    // bit, 33554432 bits need about 1.68e9 cycles, or 55.9 s at 30 MHz.
    table.Add(Format("Floor of R of 4 MiB at 30 MHz (%d cells x scans)", cells),
              Format("%.1f s single, %.1f s quad", cells * single * 8.0 * kChipBytes / kTckHz,
                     cells * quad * 8.0 * kChipBytes / kTckHz),
              "", "info");
    table.Add("Results (chip memory == data, read == data)", good && stored ? "all good" : "WRONG", "all good",
              good && stored ? "ok" : "MISSED");
    table.Add("Board faults during these runs", std::to_string(board->FaultCount()), "0",
              board->FaultCount() == 0 ? "ok" : "MISSED");
    BenchSpiFtdiSim(table, cells * quad * 8.0 * kChipBytes / kTckHz);
}
