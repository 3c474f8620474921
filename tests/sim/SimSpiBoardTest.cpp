// A serial flash on the simulated board: its settings from the FCD file, and its lines routed
// through the device's pins under EXTEST, scan by scan as through the cable.
#include <gtest/gtest.h>

#include <array>

#include "SimRig.h"
#include "sim/SimBoardConfig.h"
#include "support/RunBinary.h"

namespace {

// Ends after a complete [Flash] section, so a case below can append a [Simulator] section or leave
// it out to get the defaults.
const char* kSpi =
    "[Chain]\nDevice=dev.bsd\n"
    "[Flash]\nType=spi\nSCK=P100\nMOSI=P101\nMISO=P102\nCS=P103\nWP=P104\nHOLD=P105\n";

TEST(SimSpiSettings, DefaultsOverridesAndRefusals) {
    ScratchDir dir("sim-spi-settings");
    const std::string fcd = dir.File("a.fcd");
    ASSERT_TRUE(WriteTextFile(fcd, kSpi));
    SimBoardConfig config;
    std::string reason;
    ASSERT_EQ(LoadSimBoardConfig(fcd, config, reason), 0) << reason;
    EXPECT_TRUE(config.spi);
    EXPECT_EQ(config.sckPin, "P100");
    EXPECT_EQ(config.holdPin, "P105");
    // With no [Simulator] section in the text, the values from here on are the loader's defaults.
    EXPECT_EQ(config.spiFlash.sizeBytes, 4u << 20);
    EXPECT_EQ(config.spiFlash.jedecId[2], 0x16);
    EXPECT_EQ(config.spiFlash.programTimeUs, 700u);
    EXPECT_EQ(config.spiFlash.sectorEraseTimeMs, 45u);
    EXPECT_EQ(config.spiFlash.blockEraseTimeMs, 150u);
    EXPECT_EQ(SimFlashBytes(config), 4u << 20);
    ASSERT_TRUE(WriteTextFile(fcd, std::string(kSpi) +
                                       "[Simulator]\nSize=0x2000000 ; 32 MiB\nJedecId=C2,20,19\nQuadEnable=2\n"
                                       "FourByteOpcodes=0\nStatus=40,00\nProgramTime=400\nEraseTime=30\n"
                                       "BlockEraseTimeMax=900\nSeed=7\nFailErase=1FFF000\nOpenLine=miso\n"
                                       "StuckLine=HOLD,1\nImage=s.bin\n"));
    ASSERT_EQ(LoadSimBoardConfig(fcd, config, reason), 0) << reason;
    EXPECT_EQ(config.spiFlash.sizeBytes, 32u << 20);
    EXPECT_EQ(config.spiFlash.jedecId[0], 0xC2);
    EXPECT_EQ(config.spiFlash.quadEnable, 2);
    EXPECT_FALSE(config.spiFlash.fourByteOpcodes);
    EXPECT_EQ(config.spiFlash.status1, 0x40);
    EXPECT_EQ(config.spiFlash.programTimeUs, 400u);
    EXPECT_EQ(config.spiFlash.sectorEraseTimeMs, 30u);
    EXPECT_EQ(config.spiFlash.blockEraseTimeMaxMs, 900u);
    EXPECT_EQ(config.spiFlash.seed, 7u);
    // The value has no 0x prefix but is read as hex: 0x1FFF000 is 0x2000000 - 0x1000, the last 4
    // KiB of the 32 MiB chip.
    EXPECT_EQ(config.spiFlash.failEraseByte, 0x1FFF000);
    EXPECT_EQ(config.openLine, "miso");
    // HOLD gives 3 here, so stuckLine has its own numbering and is not the rig's pin index, where
    // kHold is 5.
    EXPECT_EQ(config.stuckLine, 3);
    EXPECT_EQ(config.imagePath, "s.bin");

    // Each text breaks one rule, and reasonPart need only occur somewhere in the message.
    // FailProgram=400000 is hex for 4 MiB, the first address past the default chip; Size=0x300000
    // is 3 MiB, not a power of two.
    const struct {
        std::string text;
        const char* reasonPart;
    } refused[] = {
        {"[Chain]\nDevice=dev.bsd\n[Flash]\nType=serial\n", "Flash key Type wants parallel or spi"},
        {"[Chain]\nDevice=dev.bsd\n[Flash]\nType=spi\nSCK=a\nMOSI=b\nCS=d\n", "serial flash line MISO"},
        {std::string(kSpi) + "[Simulator]\nSize=0x300000\n", "Size wants"},
        {std::string(kSpi) + "[Simulator]\nSize=0x20000000\n", "Size wants"},
        {std::string(kSpi) + "[Simulator]\nJedecId=EF,40\n", "JedecId"},
        {std::string(kSpi) + "[Simulator]\nQuadEnable=7\n", "QuadEnable"},
        {std::string(kSpi) + "[Simulator]\nQuad=yes\n", "Quad wants 0 or 1"},
        {std::string(kSpi) + "[Simulator]\nFailProgram=400000\n", "FailProgram"},
        {std::string(kSpi) + "[Simulator]\nOpenLine=A3\n", "OpenLine wants a serial flash line"},
        {std::string(kSpi) + "[Simulator]\nStuckLine=SCK,1\n", "StuckLine wants a serial flash line"},
    };
    for (const auto& c : refused) {
        ASSERT_TRUE(WriteTextFile(fcd, c.text));
        // Cleared so that a message left by the previous case cannot satisfy the search below.
        reason.clear();
        EXPECT_EQ(LoadSimBoardConfig(fcd, config, reason), 1) << c.text;
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    }
}

// The rig's device with a serial flash on P100..P105, driven by boundary scans: each clock one
// scan with SCK low and the next MOSI bit, one with SCK high; MISO is captured by the scan after
// the high one.
class SpiBoardRig {
public:
    // Pin indices on the rig's device. Pin p owns three boundary cells: 3p enables the driver, 3p
    // + 1 holds the output level and 3p + 2 captures the pin.
    static constexpr int kSck = 0, kMosi = 1, kMiso = 2, kCs = 3, kWp = 4, kHold = 5;

    explicit SpiBoardRig(const std::string& openLine = "", int stuckLine = -1, int stuckLevel = 0) {
        SimBoardConfig config;
        config.spi = true;
        config.sckPin = SimRig::PinName(kSck);
        config.mosiPin = SimRig::PinName(kMosi);
        config.misoPin = SimRig::PinName(kMiso);
        config.csPin = SimRig::PinName(kCs);
        config.wpPin = SimRig::PinName(kWp);
        config.holdPin = SimRig::PinName(kHold);
        config.openLine = openLine;
        config.stuckLine = stuckLine;
        config.stuckLevel = stuckLevel;
        std::string reason;
        std::unique_ptr<SimBoard> built;
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and gtest
        // does not allow that in a constructor.
        EXPECT_EQ(BuildSimBoard(config, SimRig::Device(true), std::vector<uint8_t>(4u << 20, 0xFF), built, reason), 0)
            << reason;
        // Taken before the move: io owns the board from the next line on, and this pointer is
        // valid only as long as io lives.
        board = built.get();
        io = std::make_unique<SimPortIo>(std::move(built), "", "");
        cable = std::make_unique<RigCable>(*io);
        const SimDeviceDescription device = SimRig::Device(true);
        for (int c = 0; c < SimRig::kCells; ++c) drive.push_back(device.safeValues[c]);
        capture.assign(SimRig::kCells, 0);
        cable->PulseTrst();
        cable->ResetTap();
        // SAMPLE loads the latches with the safeValues without driving the pins. EXTEST drives the
        // latches as soon as it is selected, so they must hold known values first.
        cable->ScanIr(4, SimRig::kSample);
        Scan();
        cable->ScanIr(4, SimRig::kExtest);
        // Idle lines: SCK low for mode 0, the others high. MISO is left out because the flash
        // drives it.
        for (int pin : {kSck, kMosi, kCs, kWp, kHold}) Drive(pin, pin == kSck ? 0 : 1);
        Scan();
    }
    // Changes only the vector; the pins follow at the next Scan. The driver stays enabled
    // afterwards, as nothing here switches it off.
    void Drive(int pin, int level) {
        drive[3 * pin] = 1;
        drive[3 * pin + 1] = level;
    }
    // A captured high may be a mask such as 0x10, so it is folded to 1 before Transact packs it.
    int Miso() const { return capture[3 * kMiso + 2] ? 1 : 0; }
    // The capture comes before the update, so it shows the pins as the previous scan left them,
    // not the levels sent by this one.
    void Scan() { cable->ScanDr(SimRig::kCells, drive.data(), capture.data()); }
    // Bytes out, then `answer` bytes in; CS# framed.
    std::vector<uint8_t> Transact(std::vector<uint8_t> out, size_t answer) {
        // For {0x9F} with 3 answer bytes this is 8, out of 32 clocks in all.
        const size_t firstAnswerClock = 8 * out.size();
        out.resize(out.size() + answer, 0);
        std::vector<int> bits;
        Drive(kCs, 0);
        Scan();
        for (size_t k = 0; k < 8 * out.size(); ++k) {
            Drive(kSck, 0);
            // Most significant bit first. MOSI changes in the scan that lowers SCK, so it is
            // settled before the rising edge in the next one.
            Drive(kMosi, (out[k / 8] >> (7 - k % 8)) & 1);
            Scan();
            // The test for k >= 1 is needed because k - 1 would wrap at 0 and pass the comparison.
            // With 0x9F and 3 answer bytes, k = 9 to 31 collects clocks 8 to 30, 23 bits.
            if (k >= 1 && k - 1 >= firstAnswerClock) bits.push_back(Miso());  // clock k-1's bit
            Drive(kSck, 1);
            Scan();
        }
        Drive(kSck, 0);
        Drive(kCs, 1);
        Scan();
        // The scan that raises CS# still captured the levels before it rose, which gives the last
        // clock's bit, the 24th in that example.
        if (answer > 0) bits.push_back(Miso());
        std::vector<uint8_t> in(answer, 0);
        for (size_t i = 0; i < bits.size(); ++i) in[i / 8] = static_cast<uint8_t>((in[i / 8] << 1) | bits[i]);
        return in;
    }

    // Points into the board owned by io. cable is declared after io, which it refers to, so it is
    // destroyed first.
    SimBoard* board = nullptr;
    std::unique_ptr<SimPortIo> io;
    std::unique_ptr<RigCable> cable;
    std::vector<int> drive;
    std::vector<int> capture;
};

TEST(SimSpiBoard, LinesReachTheChipThroughTheDevicePins) {
    SpiBoardRig rig;
    EXPECT_EQ(rig.Transact({0x9F}, 3), (std::vector<uint8_t>{0xEF, 0x40, 0x16}));
    rig.Transact({0x06}, 0);
    // Opcode, address 0x000010, then one data byte. Without the write enable sent just before, the
    // chip would refuse it.
    rig.Transact({0x02, 0x00, 0x00, 0x10, 0xC3}, 0);
    EXPECT_EQ(rig.board->FlashMemory()[0x10], 0xC3);
    EXPECT_TRUE(rig.board->FlashChanged());
    EXPECT_EQ(rig.board->FaultCount(), 0u) << rig.board->Report();
    EXPECT_NE(rig.board->Report().find("1 pages programmed"), std::string::npos) << rig.board->Report();
    // The device driving MISO too: both sides drive it.
    rig.Drive(SpiBoardRig::kMiso, 0);
    // The answer is discarded; only the fault noted while both sides drive the line matters.
    rig.Transact({0x9F}, 1);
    EXPECT_GE(rig.board->FaultCount(), 1u);
    EXPECT_EQ(rig.board->Faults().front().kind, SimFaultKind::Contention);
}

TEST(SimSpiBoard, BrokenLines) {
    // A stuckLine of -1 means none. If the chip gets no command or its answer is cut off, MISO
    // rests high and reads 0xFF; a line held low gives 0x00. An open WP does not disturb the ID
    // read, so the normal 0xEF arrives.
    const struct {
        const char* open;
        int stuckLine, stuckLevel;
        uint8_t id0;
    } cases[] = {
        {"MISO", -1, 0, 0xFF}, {"SCK", -1, 0, 0xFF}, {"CS", -1, 0, 0xFF}, {"MOSI", -1, 0, 0xFF},
        {"", 1, 0, 0x00},      {"WP", -1, 0, 0xEF},
    };
    for (const auto& c : cases) {
        // A new rig for each case, so no chip state or fault carries over.
        SpiBoardRig rig(c.open, c.stuckLine, c.stuckLevel);
        EXPECT_EQ(rig.Transact({0x9F}, 1)[0], c.id0) << c.open << c.stuckLine;
    }
}

}  // namespace
