// The exact TDI and TMS streams of an instruction scan, a data scan and the ID check on chains of
// several members (the target first, in the middle, last; the others with and without IDCODE;
// instruction lengths 2 to 32), recorded at the cable's port over the simulated board that has
// the same chain.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cable/BitBangCable.h"
#include "chain/ChainDetection.h"
#include "setup/FlashProgrammer.h"
#include "sim/SimPortIo.h"
#include "support/DemoBoard.h"

namespace {

// Records the data-register writes on their way to the simulated board.
class RecordingSim : public PortIo {
public:
    // The vector is held by reference, so it must outlive the recorder; the test declares it
    // outside the block that owns the programmer, and empties it between phases to decode one scan
    // at a time.
    RecordingSim(CableConfig config, std::vector<uint8_t>& writes) : sim(std::move(config)), writes(writes) {}
    int Open(std::string& reason) override { return sim.Open(reason); }
    void Close() override { sim.Close(); }
    void Write(uint16_t address, uint8_t value) override {
        // Only writes to 0x378 are kept, but every write still goes on to the simulator, so
        // recording does not change what the board sees.
        if (address == 0x378) writes.push_back(value);
        sim.Write(address, value);
    }
    uint8_t Read(uint16_t address) override { return sim.Read(address); }
    void Pause(int ms) override { sim.Pause(ms); }
    SimBoard* Board() { return sim.Board(); }

private:
    SimPortIo sim;
    std::vector<uint8_t>& writes;
};

// The TMS and TDI of every rising TCK edge, "R" in both where TRST goes low.
struct Streams {
    std::string tms;
    std::string tdi;
    // EXPECT_EQ needs this comparison. On a mismatch PrintTo puts TMS and TDI on two lines under
    // each other, so that the same column is the same clock.
    bool operator==(const Streams&) const = default;
};
void PrintTo(const Streams& s, std::ostream* os) { *os << "\nTMS " << s.tms << "\nTDI " << s.tdi; }

// Turns port bytes into one character per clock. Bit 0x01 is TCK, 0x02 TMS, 0x04 TRST (active low)
// and 0x40 TDI: the writes 0x06, 0x07 give one rising edge with TMS '1' and TDI '0'.
Streams Decode(const std::vector<uint8_t>& writes) {
    Streams s;
    // Decoding starts from TRST high and TCK low, so a first byte with bit 0x04 clear already
    // counts as a TRST pulse.
    uint8_t previous = 0x04;
    for (uint8_t value : writes) {
        // A low TRST gives one 'R' however many writes it lasts, and clock edges during it are not
        // recorded.
        if ((value & 0x04) == 0) {
            if ((previous & 0x04) != 0) {
                s.tms += 'R';
                s.tdi += 'R';
            }
        } else if ((previous & 0x01) == 0 && (value & 0x01) != 0) {
            s.tms += (value & 0x02) ? '1' : '0';
            s.tdi += (value & 0x40) ? '1' : '0';
        }
        previous = value;
    }
    return s;
}

// From Select-DR-Scan through a register and back to it.
Streams Scan(bool instruction, const std::string& bits) {
    // TMS is 0 while shifting and 1 on the last bit, which leaves the shift state; two more ones
    // pass Update and return to Select-DR-Scan. For an instruction scan of "10", TMS is 1000111
    // and TDI 0001000, both n + 5 long. The bits must not be empty, as size() - 1 would wrap.
    Streams s;
    s.tms = std::string(instruction ? "100" : "00") + std::string(bits.size() - 1, '0') + "111";
    s.tdi = std::string(instruction ? "000" : "00") + bits + "00";
    return s;
}
Streams operator+(Streams a, const Streams& b) {
    a.tms += b.tms;
    a.tdi += b.tdi;
    return a;
}
const Streams kTrst{"R", "R"};
// Eight clocks with TMS high reach Test-Logic-Reset from any state (five are enough), then 0 and 1
// go through Run-Test/Idle to Select-DR-Scan, where Scan begins.
const Streams kResetTap{"1111111101", "1111111100"};
const Streams kRelease{"11111111R", "11111111R"};

// The least significant bit comes first, in shifting order: Bits(1, 4) is "1000". The count may be
// at most 32, since a wider shift of a 32-bit value is undefined.
std::string Bits(uint32_t value, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += ((value >> i) & 1u) ? '1' : '0';
    return text;
}

struct Member {
    std::string value;  // the Member key's value; empty: the target
    // Used for the expected BYPASS bits, so it must equal the length that opens the value. For the
    // target the test takes the device's instructionLength instead.
    int irLength = 0;
};

struct StreamCase {
    const char* name;
    std::vector<Member> members;  // 0 nearest TDO
};

class ChainStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(ChainStreams, IrDrAndIdCheckBitForBit) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    const StreamCase& c = GetParam();
    DemoBoard board(std::string("streams-") + c.name, "demo-chain.fcd");
    // Both sections get the same chain, so that the programmer's description and the simulated
    // board agree. Keys already in the project are removed first; the bound of 4 matches the
    // longest case.
    for (const char* section : {"Chain", "Simulator"}) {
        board.Remove(section, "Position");
        for (int k = 0; k < 4; ++k) board.Remove(section, "Member" + std::to_string(k));
    }
    int position = 0;
    for (size_t k = 0; k < c.members.size(); ++k) {
        // The target gets no Member key; its index becomes Position. The case "middle" writes
        // Member0 and Member2 and sets Position to 1.
        if (c.members[k].value.empty()) {
            position = static_cast<int>(k);
            continue;
        }
        for (const char* section : {"Chain", "Simulator"})
            board.Set(section, "Member" + std::to_string(k), c.members[k].value);
    }
    if (c.members.size() > 1)
        for (const char* section : {"Chain", "Simulator"}) board.Set(section, "Position", std::to_string(position));

    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(board.Fcd()).parent_path());
    std::vector<uint8_t> writes;
    {
        CableConfig config;
        config.driver = CableDriver::Sim;
        config.fcdPath = board.Fcd();
        FlashProgrammer programmer;
        auto port = std::make_unique<RecordingSim>(config, writes);
        // The port is about to move into the cable, so this pointer is taken first and is valid
        // only as long as the programmer keeps that cable.
        RecordingSim* recorder = port.get();
        programmer.SetCable(std::make_unique<BitBangCable>(std::move(port)));
        testing::internal::CaptureStdout();
        const int setup = programmer.Setup(board.Fcd());
        std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(setup, 0) << printed;
        const BsdlDevice& device = programmer.chain.device;
        const size_t count = c.members.size();

        // The ID check.
        writes.clear();
        testing::internal::CaptureStdout();
        const int checked = programmer.CheckDevice();
        printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(checked, 0) << printed;
        Streams expected;
        // A lone device is asked for its ID by loading the IDCODE opcode. With more members the
        // data register is read straight after the reset, because Test-Logic-Reset selects IDCODE,
        // or BYPASS in a device without one.
        if (count == 1) {
            expected = kTrst + kResetTap + Scan(true, Bits(device.idcodeOpcode, device.instructionLength)) +
                       Scan(false, std::string(32, '0')) + kRelease;
        } else {
            std::string flush;
            for (uint8_t bit : IrFlushBits(kIrFlushFill)) flush += bit ? '1' : '0';
            // The ID scan reads one device more than described and 32 bits past it.
            expected = kTrst + kResetTap +
                       Scan(false, std::string(static_cast<size_t>(IdScanLength(static_cast<int>(count) + 1)), '1')) +
                       Scan(true, flush) + kRelease;
        }
        EXPECT_EQ(Decode(writes), expected);

        // An instruction scan (EXTEST) and a data scan of the drive vector, from Select-DR-Scan.
        programmer.chain.PulseTrst();
        // The ID check ended with the TAP released, so it must be brought back to Select-DR-Scan
        // before the scans. The recording is cleared only afterwards, which keeps these clocks out
        // of the comparison.
        programmer.chain.ResetTap();
        // Sets cells 0, 3, 6 and so on, as 7 leaves remainder 1 when divided by 3. The uneven
        // pattern lets a shift by one cell show.
        for (size_t i = 0; i < programmer.chain.driveBits.size(); ++i) programmer.chain.driveBits[i] = (i * 7 % 3) == 0;
        writes.clear();
        programmer.chain.ScanIr(device.extestOpcode);
        std::string ir;
        // Member 0 comes first because the first bit shifted in ends up nearest TDO. For "middle"
        // that is 6 ones, the 8 opcode bits and 4 ones; all ones is BYPASS.
        for (size_t k = 0; k < count; ++k)
            ir += c.members[k].value.empty() ? Bits(device.extestOpcode, device.instructionLength)
                                             : std::string(static_cast<size_t>(c.members[k].irLength), '1');
        EXPECT_EQ(Decode(writes), Scan(true, ir));
        writes.clear();
        programmer.chain.ScanDrCapture();
        std::string cells;
        for (int value : programmer.chain.driveBits) cells += value ? '1' : '0';
        // A bypassed member is a single bit in the data path. In "four", with the target at 1, one
        // zero goes before the cells and two follow.
        const std::string dr = std::string(static_cast<size_t>(position), '0') + cells +
                               std::string(count - 1 - static_cast<size_t>(position), '0');
        EXPECT_EQ(Decode(writes), Scan(false, dr));
        // The target took EXTEST, every other member BYPASS.
        SimBoard& sim = *recorder->Board();
        ASSERT_EQ(sim.ChainSize(), count);
        for (size_t k = 0; k < count; ++k)
            EXPECT_EQ(sim.ChainMember(k).Instruction(),
                      static_cast<int>(k) == position ? SimInstruction::Extest : SimInstruction::Bypass) << k;
        EXPECT_EQ(sim.FaultCount(), 0u) << sim.Report();
        programmer.operations.RestoreSafeValues();
    }
    std::filesystem::current_path(before);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores. The IDCODEs given all have bit 0 set, which tells an ID word from the 0 of a bypass
// register.
INSTANTIATE_TEST_SUITE_P(
    Chains, ChainStreams,
    testing::Values(StreamCase{"alone", {{"", 8}}},
                    StreamCase{"first", {{"", 8}, {"6,0x0362D093", 6}, {"4", 4}}},
                    StreamCase{"middle", {{"6,0x1BF06001", 6}, {"", 8}, {"4", 4}}},
                    StreamCase{"last", {{"2,0x00000003", 2}, {"32", 32}, {"", 8}}},
                    StreamCase{"four", {{"32,0x87654321", 32}, {"", 8}, {"2", 2}, {"7,0x0000A001", 7}}},
                    StreamCase{"twoNoIdcode", {{"3", 3}, {"", 8}}}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

}  // namespace
