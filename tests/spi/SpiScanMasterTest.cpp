// The serial flash through the boundary-scan register: the demo device (examples/demo.bsd) with
// a serial flash on six of its pins on the simulated board, reached by the tool's own cable,
// chain and scan bus. Proof is the board's chip memory and its fault log.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <random>

#include "cable/BitBangCable.h"
#include "cable/OpenCable.h"
#include "chain/ScanChain.h"
#include "flash/ScanBus.h"
#include "flash/SpiErasePlan.h"
#include "flash/SpiNorFlash.h"
#include "flash/SpiOperations.h"
#include "flash/SpiPinMap.h"
#include "flash/SpiScanMaster.h"
#include "flash/SpiWiringCheck.h"
#include "sim/SimBoard.h"
#include "sim/SimDeviceFromBsdl.h"
#include "sim/SimPortIo.h"

namespace {

// Runs the serial flash code end to end against a simulated board. ScanRig builds the layers from
// the bottom up (board, port, cable, chain, scan bus, pin map, master, flash), and LatePort can be
// slipped between board and cable to delay the captures. The tests on the rig work from the top,
// through the flash object, the wiring check or a SpiOperations made on the rig's bus and pins.
// They then look at the simulated board through a raw pointer, so an error shared by the write and
// read paths cannot hide itself. The last test needs no board, only a chain and the pin map.
const std::string kBsdl = std::string(BSRFLASH_SOURCE_DIR) + "/examples/demo.bsd";

// A back end that answers queued reads only at a sync, in part where asked, as a remote one
// does: the value is read when asked (the board's state then), stored only when delivered.
class LatePort : public PortIo {
public:
    explicit LatePort(std::unique_ptr<PortIo> inner) : port(std::move(inner)) {}
    int Open(std::string& reason) override { return port->Open(reason); }
    void Close() override { port->Close(); }
    void Write(uint16_t address, uint8_t value) override { port->Write(address, value); }
    // Delivers what is queued before reading directly, so the results arrive in the order they
    // were asked for.
    uint8_t Read(uint16_t address) override {
        Sync();
        return port->Read(address);
    }
    // A null target is queued and counted like the others; otherwise the running totals would
    // drift from the queue.
    void ReadLater(uint16_t address, uint8_t* target) override {
        pending.push_back({port->Read(address), target});
        ++queued;
    }
    int Sync() override { return SyncReads(queued); }
    uint64_t ReadsQueued() const override { return queued; }
    // The count is a running total since the port was made, not a number of further reads. With 10
    // queued and 4 delivered, SyncReads(7) stores the next 3 and leaves 3 waiting; a total already
    // reached stores nothing.
    int SyncReads(uint64_t count) override {
        // Counts calls, even those that deliver nothing, since each one stands for a round trip.
        ++syncs;
        while (delivered < count && !pending.empty()) {
            if (pending.front().target != nullptr) *pending.front().target = pending.front().value;
            pending.pop_front();
            ++delivered;
        }
        return 0;
    }
    bool SyncsInPart() const override { return true; }
    bool QueuesReads() const override { return true; }
    // Queued reads are delivered before the wait, so none stays outstanding across it.
    void Pause(int ms) override {
        Sync();
        port->Pause(ms);
    }
    int Persist(std::string& reason) override { return port->Persist(reason); }

    // Includes the syncs made by Read and Pause.
    uint64_t syncs = 0;

private:
    struct Pending {
        uint8_t value;
        uint8_t* target;
    };
    std::unique_ptr<PortIo> port;
    std::deque<Pending> pending;
    uint64_t queued = 0;
    uint64_t delivered = 0;
};

// Owns the whole stack for one test. The members are declared in the order they depend on each
// other, so destruction, which runs in reverse, takes down flash, master and bus before the cable
// and the chain they were built on.
struct ScanRig {
    explicit ScanRig(uint32_t size = 4u << 20, const std::string& openLine = "", bool quadPins = true,
                     bool late = false, bool fourByteOpcodes = true) {
        // Output is captured to keep the test log quiet. The checks here are EXPECT because
        // gtest's ASSERT macros return from the function, which a constructor does not allow; a
        // failed step is recorded and building goes on.
        testing::internal::CaptureStdout();
        const int added = chain.AddDevice(kBsdl);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(added, 0);
        SimDeviceDescription device;
        std::string reason;
        EXPECT_EQ(LoadSimDeviceFromBsdl(kBsdl, device, reason), 0) << reason;
        SimBoardConfig config;
        config.spi = true;
        config.spiFlash.sizeBytes = size;
        config.spiFlash.fourByteOpcodes = fourByteOpcodes;
        // Each assignment gives the same pin to the board's wiring and to the tool's pin names, so
        // the two cannot disagree.
        config.sckPin = names.sck = "29";
        config.mosiPin = names.mosi = "31";
        config.misoPin = names.miso = "32";
        config.csPin = names.cs = "33";
        if (quadPins) {
            config.wpPin = names.wp = "34";
            config.holdPin = names.hold = "36";
        }
        config.openLine = openLine;
        std::unique_ptr<SimBoard> built;
        // The chip starts filled with 0xFF, the erased state, so a test may program without
        // erasing first.
        EXPECT_EQ(BuildSimBoard(config, std::move(device), std::vector<uint8_t>(size, 0xFF), built, reason), 0) << reason;
        // Taken before the board is moved into the port; the pointer stays good as long as the
        // cable, which ends up owning the port, lives.
        board = built.get();
        std::unique_ptr<PortIo> port = std::make_unique<SimPortIo>(std::move(built), "", "");
        if (late) {
            auto wrapped = std::make_unique<LatePort>(std::move(port));
            latePort = wrapped.get();
            port = std::move(wrapped);
        }
        cable = std::make_unique<BitBangCable>(std::move(port));
        testing::internal::CaptureStdout();
        EXPECT_EQ(OpenCable(*cable, 0), 0);
        testing::internal::GetCapturedStdout();
        chain.Attach(cable.get());
        // The names are resolved against the device added above, and the map is filled before the
        // master is given it.
        EXPECT_EQ(pins.Assign(names, chain.device, reason), 0) << reason;
        bus = std::make_unique<ScanBus>(chain);
        bus->EnterExtest();
        master = std::make_unique<SpiScanMaster>(*bus, pins);
        master->DriveIdle();
        flash = std::make_unique<SpiNorFlash>(*master);
    }
    // Returns the report itself rather than a flag, so a failed comparison with an empty string
    // prints what the board logged.
    std::string Faults() const { return board->FaultCount() == 0 ? "" : board->Report(); }

    ScanChain chain;
    SpiPinNames names;
    SpiPinMap pins;
    SimBoard* board = nullptr;
    LatePort* latePort = nullptr;
    std::unique_ptr<BitBangCable> cable;
    std::unique_ptr<ScanBus> bus;
    std::unique_ptr<SpiScanMaster> master;
    std::unique_ptr<SpiNorFlash> flash;
};

// The same seed gives the same bytes on every platform, as the standard fixes the mt19937
// sequence; each byte is the low 8 bits of one draw.
std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> data(bytes);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    return data;
}

TEST(SpiScanMaster, ProgramsReadsAndErasesTheBoardsChip) {
    for (int run = 0; run < 3; ++run) {
        // Single and quad reads, then single ones on a cable whose captures come late.
        const bool quad = run == 1;
        ScanRig rig(4u << 20, "", true, run == 2);
        rig.flash->WakeAndReset();
        SpiNorParameters chip;
        std::string reason;
        ASSERT_EQ(rig.flash->ReadParameters(chip, reason), 0) << reason;
        EXPECT_EQ(chip.sizeBytes, 4u << 20);
        ASSERT_EQ(rig.flash->Begin(chip, quad, reason), 0) << reason;
        EXPECT_EQ(rig.flash->QuadInUse(), quad);
        std::vector<SpiEraseStep> steps;
        ASSERT_EQ(PlanSpiErase(chip, 0x1000, 0x2000, steps, reason), 0);
        // With 256-byte pages the range 0x10C0 to 0x133F crosses boundaries at 0x1100, 0x1200 and
        // 0x1300, and starts and ends inside a page.
        const std::vector<uint8_t> data = Pattern(0x280, 7);  // across three pages
        ASSERT_EQ(rig.flash->Erase(steps, nullptr, reason), 0) << reason;
        ASSERT_EQ(rig.flash->Program(0x10C0, data, nullptr, reason), 0) << reason;
        const std::vector<uint8_t>& m = rig.board->SpiFlash().Memory();
        EXPECT_TRUE(std::equal(data.begin(), data.end(), m.begin() + 0x10C0));
        // The bytes on either side, 0x10BF and 0x1340, must still be erased: nothing spilled over
        // or wrapped within a page.
        EXPECT_EQ(m[0x10BF], 0xFF);
        EXPECT_EQ(m[0x10C0 + data.size()], 0xFF);
        std::vector<uint8_t> back(data.size());
        // Noted just before the read so that only its scans count. For 640 bytes the limit is
        // 10340 scans single and 2660 quad; the extra 100 leaves room for opcode, address and
        // dummy clocks.
        const uint64_t scans = rig.master->Scans();
        ASSERT_EQ(rig.flash->Read(0x10C0, back, nullptr, reason), 0) << reason;
        EXPECT_EQ(back, data) << "quad " << quad;
        // Two scans a clock: 8 bits a byte single, two clocks a byte quad.
        EXPECT_LE(rig.master->Scans() - scans, back.size() * (quad ? 4 : 16) + 100);
        ASSERT_EQ(rig.flash->End(reason), 0) << reason;
        EXPECT_FALSE(rig.board->SpiFlash().QuadEnabled()) << "QE as found";
        EXPECT_EQ(rig.Faults(), "");
        // The single read alone captures 640 * 8 = 5120 bits, so a sync for each bit would already
        // break the limit of 2000.
        if (rig.latePort != nullptr) {
            EXPECT_GT(rig.master->AskAhead(), 1);
            EXPECT_LT(rig.latePort->syncs, 2000u) << "windows of captures per round trip";
        }
    }
}

TEST(SpiScanMaster, FourByteAddressesOnALargeChip) {
    ScanRig rig(32u << 20);
    rig.flash->WakeAndReset();
    SpiNorParameters chip;
    std::string reason;
    ASSERT_EQ(rig.flash->ReadParameters(chip, reason), 0) << reason;
    ASSERT_EQ(rig.flash->Begin(chip, false, reason), 0) << reason;
    // Address 0x1000100 needs a fourth byte. Cut to 24 bits it would be 0x000100, and the
    // comparison at the full address would find erased bytes.
    const uint32_t at = (16u << 20) + 0x100;
    const std::vector<uint8_t> data = Pattern(0x300, 8);
    ASSERT_EQ(rig.flash->Program(at, data, nullptr, reason), 0) << reason;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), rig.board->SpiFlash().Memory().begin() + at));
    ASSERT_EQ(rig.flash->End(reason), 0) << reason;
    EXPECT_EQ(rig.Faults(), "");
}

// An open MISO and an open CS must give the same last finding, since a chip that is never selected
// does not answer either.
TEST(SpiScanMaster, WiringCheckThroughThePins) {
    for (const char* open : {"", "MISO", "CS"}) {
        ScanRig rig(4u << 20, open, false);
        EXPECT_FALSE(rig.master->QuadWired());
        rig.flash->WakeAndReset();
        std::array<uint8_t, 3> id{};
        const std::vector<std::string> findings = CheckSpiWiring(*rig.master, *rig.flash, id);
        if (*open == 0) {
            // front() is evaluated only when the check fails, that is, when there is a finding to
            // print.
            EXPECT_TRUE(findings.empty()) << findings.front();
            EXPECT_EQ(id, (std::array<uint8_t, 3>{0xEF, 0x40, 0x16}));
        } else {
            // ASSERT, because back() on an empty vector is undefined.
            ASSERT_FALSE(findings.empty()) << open;
            EXPECT_NE(findings.back().find("no answer on MISO"), std::string::npos) << findings.back();
        }
        EXPECT_EQ(rig.Faults(), "") << open;
    }
}

TEST(SpiScanMaster, AStopEndsTheOperationWithTheBoardSafe) {
    ScanRig rig;
    SpiFlashSettings settings;
    settings.pins = rig.names;
    // 1024 blocks of 4096 bytes make 4 MiB, the size of the rig's chip.
    settings.blocks = {{1024, 4096}};
    SpiOperations operations(settings, *rig.bus, rig.pins);
    std::atomic<bool> stop{false};
    operations.SetStopFlag(&stop);
    int calls = 0;
    // The flag is raised from inside the report, which makes the moment of the stop repeatable
    // without a second thread.
    operations.SetProgress([&](const FlashProgress&) {
        if (++calls == 3) stop = true;
    });
    const std::vector<uint8_t> data = Pattern(0x1000, 12);
    testing::internal::CaptureStdout();
    EXPECT_EQ(operations.WriteFlash(data.data(), 0, static_cast<int>(data.size())), 1);
    testing::internal::GetCapturedStdout();
    // Asked during the third page's report, the stop ends the write at its next step (after the
    // fourth page): the device in Test-Logic-Reset, CS high.
    EXPECT_EQ(rig.board->SpiFlash().PagesProgrammed(), 4u);
    EXPECT_EQ(rig.board->Device().State(), TapState::TestLogicReset);
    EXPECT_TRUE(rig.board->SpiLines().cs);
    EXPECT_EQ(rig.Faults(), "");
}

// A stop in the middle of each operation, above 16 MiB with and without the chip's 4-byte
// opcodes, and a read that fails (past the chip's end, the layout says more): the chip is left
// idle (no WIP, WEL clear), in 3-byte mode, its quad-enable bit as found.
TEST(SpiScanMaster, AStopOrFailureLeavesTheChipIdleInThreeByteMode) {
    for (const bool opcodes : {true, false}) {
        for (const char op : {'W', 'E', 'R', 'F'}) {
            ScanRig rig(32u << 20, "", true, false, opcodes);
            SpiFlashSettings settings;
            settings.pins = rig.names;
            // 8192 blocks of 4 KiB match the 32 MiB chip; for 'F' the layout claims 64 MiB, so the
            // range passes the layout and fails on the chip.
            settings.blocks = {{op == 'F' ? 16384 : 8192, 4096}};
            settings.quad = true;
            SpiOperations operations(settings, *rig.bus, rig.pins);
            std::atomic<bool> stop{false};
            operations.SetStopFlag(&stop);
            int calls = 0;
            operations.SetProgress([&](const FlashProgress&) {
                if (++calls == 2) stop = true;
            });
            // 'F' starts 4 KiB before the chip's end and asks for 256 KiB. The others start at
            // 0x1001000, beyond what 3 address bytes reach.
            const int start = op == 'F' ? (32 << 20) - 0x1000 : (16 << 20) + 0x1000;
            std::vector<uint8_t> data = Pattern(0x40000, 13);
            testing::internal::CaptureStdout();
            const int result = op == 'W'   ? operations.WriteFlash(data.data(), start, static_cast<int>(data.size()))
                               : op == 'E' ? operations.EraseFlash(start, static_cast<int>(data.size()))
                                           : operations.ReadFlash(data.data(), start, static_cast<int>(data.size()));
            const std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(result, 1) << op << out;
            // A stop and a failure both return 1, so only the message shows that this read ended
            // for the intended reason.
            if (op == 'F') {
                EXPECT_NE(out.find("past the chip's end"), std::string::npos) << out;
            }
            SimSpiFlash& chip = rig.board->SpiFlash();
            // The status is asked for at the board's own simulated time, not the host's.
            const uint64_t now = rig.board->NowUs();
            // Bit 0 is WIP and bit 1 is WEL, hence the mask 0x03.
            EXPECT_EQ(chip.Status1(now) & 0x03, 0) << op << opcodes << " WIP or WEL left set";
            EXPECT_FALSE(chip.FourByteMode()) << op << opcodes;
            // The settings ask for quad, so this shows the bit was put back even though the
            // operation was cut short.
            EXPECT_FALSE(chip.QuadEnabled()) << op << opcodes;
            EXPECT_TRUE(rig.board->SpiLines().cs) << op;
            EXPECT_EQ(rig.Faults(), "") << op << opcodes;
        }
    }
}

TEST(SpiScanMaster, PinsMustSuitTheirLines) {
    ScanChain chain;
    testing::internal::CaptureStdout();
    ASSERT_EQ(chain.AddDevice(kBsdl), 0);
    testing::internal::GetCapturedStdout();
    const struct {
        SpiPinNames names;
        const char* reasonPart;
    } cases[] = {
        {{"", "31", "32", "33", "", ""}, "serial flash line SCK has no pin"},
        {{"29", "31", "32", "nope", "", ""}, "serial flash line CS names pin nope, which the device lacks"},
        {{"29", "31", "31", "33", "", ""}, "serial flash lines MOSI and MISO both name pin 31"},
    };
    // A fresh map for each row, so no pin assigned by one case can affect the next.
    for (const auto& c : cases) {
        SpiPinMap pins;
        std::string reason;
        EXPECT_EQ(pins.Assign(c.names, chain.device, reason), 1);
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    }
}

}  // namespace
