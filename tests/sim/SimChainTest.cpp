// The simulated board with several devices on its JTAG chain: TDI of each fed by the TDO of the
// one after it, the ID codes after Test-Logic-Reset, the total instruction length, BYPASS around
// the flash's device under EXTEST, and the faults noted when another device leaves BYPASS.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "SimRig.h"
#include "chain/ChainDetection.h"
#include "sim/SimBoardConfig.h"
#include "sim/SimChainMembers.h"
#include "support/RunBinary.h"

namespace {

// A device on the chain other than the rig's. `id` matters only when `hasId` is true; a device
// without an ID code answers the first scan with a single bypass bit.
struct Member {
    int irLength;
    bool hasId;
    uint32_t id;
};

// Bits through the rig's cable in Shift-xR; the TAP ends in Exit1-xR on the last.
std::vector<uint8_t> Shift(RigCable& cable, const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size(); ++i) {
        const bool last = i + 1 == in.size();
        // `last` is true on the final bit alone, which moves the TAP out of the shift state;
        // earlier bits keep it there. Each result is stored at the index of the bit that went in
        // on the same clock.
        out.push_back(cable.ClockTap(in[i], last, last, 1) ? 1 : 0);
    }
    return out;
}

// The rig's board with `members` around it, the rig's device at `position`.
void Place(SimRig& rig, int position, const std::vector<Member>& members) {
    // Holds the other devices in chain order without the rig's own. Those from `position` on sit
    // one place further along: with position 1, others[1] is at place 2.
    std::vector<SimDeviceDescription> others;
    for (const Member& m : members) {
        SimDeviceDescription d;
        std::string reason;
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_EQ(MakeSimBypassDevice(m.irLength, m.hasId, m.id, d, reason), 0) << reason;
        others.push_back(d);
    }
    std::string reason;
    ASSERT_EQ(rig.board->PlaceInChain(position, others, reason), 0) << reason;
}

TEST(SimChain, IdCodesAndInstructionLengthThroughEveryPlace) {
    struct Case {
        int position;
        std::vector<Member> others;
    };
    // Puts the rig's device first, in the middle and last, among instruction registers from 1 to
    // 32 bits long.
    const std::vector<Case> cases = {
        {0, {{2, true, 0x11111111}}},
        {1, {{6, true, 0x0362D093}, {4, false, 0}}},
        {2, {{32, false, 0}, {3, true, 0x87654321}}},
        {1, {{1, false, 0}, {5, false, 0}, {8, true, 0x00000001}}},
    };
    for (const Case& c : cases) {
        SimRig rig;
        Place(rig, c.position, c.others);
        // Expected from TDO: the others in order with the rig's device at its place.
        std::vector<DetectedDevice> expected;
        int irTotal = 0;
        size_t next = 0;
        // Runs to size() inclusive because the chain has one device more than `others`. `next`
        // advances just at places that are not the rig's: with position 1 and two others, the
        // order is others[0], the rig, others[1].
        for (size_t place = 0; place <= c.others.size(); ++place) {
            if (static_cast<int>(place) == c.position) {
                expected.push_back({true, SimRig::kIdCode});
                // The rig's instruction register has 4 bits, as its opcodes below do.
                irTotal += 4;
            } else {
                const Member& m = c.others[next++];
                expected.push_back({m.hasId, m.hasId ? m.id : 0});
                irTotal += m.irLength;
            }
        }
        RigCable& cable = *rig.cable;
        cable.PulseTrst();
        cable.ResetTap();  // Select-DR-Scan
        // From Select-DR-Scan, two clocks with TMS low pass through Capture-DR into Shift-DR.
        // After a reset a device with an ID code captures it, with bit 0 set, and one without
        // captures a single 0, which is how the scan can tell them apart.
        cable.Navigate(0);
        cable.Navigate(0);
        DetectedChain seen;
        ParseIdScan(Shift(cable, std::vector<uint8_t>(static_cast<size_t>(IdScanLength(kDetectMaxDevices)), 1)),
                    kDetectMaxDevices, seen);
        cable.Navigate(1);  // Update-DR
        cable.Navigate(1);  // Select-DR-Scan
        ASSERT_TRUE(seen.devicesComplete) << c.position;
        // ASSERT, since the loop below indexes both lists by the same k.
        ASSERT_EQ(seen.devices.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(seen.devices[k].hasId, expected[k].hasId) << k;
            EXPECT_EQ(seen.devices[k].idCode, expected[k].idCode) << k;
        }
        // Coming from Select-DR-Scan, this and the next two clocks lead through Select-IR-Scan and
        // Capture-IR to Shift-IR.
        cable.Navigate(1);  // Select-IR-Scan
        cable.Navigate(0);
        cable.Navigate(0);
        ParseIrFlush(Shift(cable, IrFlushBits(kIrFlushFill)), kIrFlushFill, seen);
        cable.Navigate(1);  // Update-IR: all ones everywhere
        cable.Navigate(1);
        // The flush measures the sum of the registers, not the single lengths: for the second case
        // 6 + 4 + 4 = 14.
        EXPECT_EQ(seen.irLength, irTotal);
        // An instruction of all ones is BYPASS in any JTAG device whatever its length, so the
        // flush must leave the entire chain there.
        for (size_t place = 0; place < rig.board->ChainSize(); ++place)
            EXPECT_EQ(rig.board->ChainMember(place).Instruction(), SimInstruction::Bypass) << place;
        EXPECT_EQ(rig.board->FaultCount(), 0u) << rig.board->Report();
        cable.Release();
        // Runs after the release, because it judges the state the board is left in.
        rig.board->CheckEndState();
        EXPECT_EQ(rig.board->FaultCount(), 0u);
    }
}

TEST(SimChain, TheFlashWorksWithTheOthersInBypass) {
    SimRig rig;
    Place(rig, 1, {{6, true, 0x0362D093}, {4, false, 0}});
    RigCable& cable = *rig.cable;
    cable.PulseTrst();
    cable.ResetTap();
    // IR from TDO: member 0 (6 ones), the rig's opcode (4 bits), member 2 (4 ones); the bits go in
    // TDI-end last, so the first shifted lands nearest TDO.
    const auto ir = [&](uint32_t opcode) {
        // Fourteen bits, 6 + 4 + 4, with the opcode's lowest bit first. A wrong count would shift
        // every device's opcode out of place.
        std::vector<uint8_t> bits(6, 1);
        for (int i = 0; i < 4; ++i) bits.push_back((opcode >> i) & 1u);
        bits.insert(bits.end(), 4, 1);
        // Both lambdas expect the TAP in Select-DR-Scan and bring it back there, so they can
        // follow each other in either order. ResetTap sets up that state for the first call.
        cable.Navigate(1);
        cable.Navigate(0);
        cable.Navigate(0);
        Shift(cable, bits);
        cable.Navigate(1);
        cable.Navigate(1);
    };
    // DR: one bypass bit (member 0) nearest TDO, then the rig's cells, then member 2's bit.
    const auto dr = [&](bool capture) {
        std::vector<uint8_t> bits(1, 0);
        bits.insert(bits.end(), rig.drive.begin(), rig.drive.end());
        bits.push_back(0);
        // Reduces the rig's drive values to plain 0 or 1 bits before they are shifted.
        for (auto& b : bits) b = b ? 1 : 0;
        cable.Navigate(0);
        cable.Navigate(0);
        const std::vector<uint8_t> out = Shift(cable, bits);
        cable.Navigate(1);
        cable.Navigate(1);
        // out[0] is member 0's bypass bit, so cell c is found at out[c + 1]. Without the offset
        // each cell would get its neighbour's value.
        if (capture)
            for (int c = 0; c < SimRig::kCells; ++c) rig.capture[static_cast<size_t>(c)] = out[static_cast<size_t>(c + 1)];
    };
    // The safe cell values are loaded under SAMPLE, before EXTEST connects the cells to the pins;
    // otherwise the pins would take on whatever the cells held at that moment.
    rig.drive = rig.safe;
    ir(SimRig::kSample);
    dr(false);
    ir(SimRig::kExtest);
    EXPECT_EQ(rig.board->Device().Instruction(), SimInstruction::Extest);
    EXPECT_EQ(rig.board->ChainMember(0).Instruction(), SimInstruction::Bypass);
    EXPECT_EQ(rig.board->ChainMember(2).Instruction(), SimInstruction::Bypass);
    // Autoselect read of the manufacturer ID through the chain.
    for (int pin : {SimRig::kWr, SimRig::kRd, SimRig::kCs}) {
        // The control pins are enabled and driven high, their inactive level, before the first bus
        // cycle.
        rig.Enable(pin, true);
        rig.Drive(pin, 1);
    }
    dr(false);
    for (auto [address, word] : std::vector<std::pair<uint32_t, uint32_t>>{{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x90}}) {
        rig.SetAddress(address);
        rig.DataEnable(true);
        rig.DriveData(word);
        rig.Drive(SimRig::kRd, 1);
        rig.Drive(SimRig::kCs, 0);
        rig.Drive(SimRig::kWr, 0);
        // Applies address, data and the low levels in one scan; the next scan raises WR, so one
        // write takes two scans.
        dr(false);
        rig.Drive(SimRig::kWr, 1);
        dr(false);
    }
    // The rig stops driving the data pins before RD goes low, so that it and the flash do not
    // drive the bus together.
    rig.DataEnable(false);
    rig.Drive(SimRig::kCs, 1);
    dr(false);
    rig.SetAddress(0);
    rig.Drive(SimRig::kRd, 0);
    rig.Drive(SimRig::kCs, 0);
    dr(false);
    // A scan captures the pins before it updates them, so the previous scan puts the read levels
    // on the bus and this one fetches the result.
    dr(true);
    EXPECT_EQ(rig.SampledData(), 0x01u);
    cable.Release();
    rig.board->CheckEndState();
    EXPECT_EQ(rig.board->FaultCount(), 0u) << rig.board->Report();
    // EXTEST was loaded once; the data scans after it do not count as further entries.
    EXPECT_EQ(rig.board->ExtestEntries(), 1u);
    EXPECT_NE(rig.board->Report().find("chain: 3 devices, the flash's device at place 1 entered EXTEST 1 times\nsummary: "),
              std::string::npos)
        << rig.board->Report();
}

TEST(SimChain, AnotherDeviceLeftInIdcodeUnderExtestIsAFault) {
    SimRig rig;
    Place(rig, 1, {{6, true, 0x0362D093}, {4, true, 0x11111111}});
    RigCable& cable = *rig.cable;
    cable.PulseTrst();
    cable.ResetTap();
    // From TDO: member 0 keeps IDCODE (opcode 2), the flash's device gets EXTEST, member 2 BYPASS.
    std::vector<uint8_t> bits = {0, 1, 0, 0, 0, 0};
    // Follows member 0's six bits with the opcode, lowest bit first, and then member 2's four
    // ones: 14 bits in chain order from TDO.
    for (int i = 0; i < 4; ++i) bits.push_back((SimRig::kExtest >> i) & 1u);
    bits.insert(bits.end(), 4, 1);
    cable.Navigate(1);
    cable.Navigate(0);
    cable.Navigate(0);
    Shift(cable, bits);
    // Update-IR, where the shifted instructions take effect and the fault can arise.
    cable.Navigate(1);
    cable.Navigate(0);  // Run-Test/Idle
    EXPECT_EQ(rig.board->Device().Instruction(), SimInstruction::Extest);
    ASSERT_EQ(rig.board->FaultCount(), 1u) << rig.board->Report();
    EXPECT_EQ(rig.board->Faults()[0].kind, SimFaultKind::MemberInstruction);
    // The fault's address is the member's place in the chain and its data is the opcode found
    // there.
    EXPECT_EQ(rig.board->Faults()[0].address, 0u);
    EXPECT_EQ(rig.board->Faults()[0].data, 2u);
    EXPECT_EQ(rig.board->ExtestEntries(), 1u);
    // Out of EXTEST and back in with everyone else in BYPASS: counted, no new fault.
    cable.PulseTrst();
    cable.ResetTap();
    // Replaces the earlier contents, so the vector again holds exactly 14 bits.
    bits.assign(6, 1);
    for (int i = 0; i < 4; ++i) bits.push_back((SimRig::kExtest >> i) & 1u);
    bits.insert(bits.end(), 4, 1);
    cable.Navigate(1);
    cable.Navigate(0);
    cable.Navigate(0);
    Shift(cable, bits);
    cable.Navigate(1);
    cable.Navigate(0);
    // Faults survive the reset of the TAP, so an unchanged 1 means that the second entry added
    // none.
    EXPECT_EQ(rig.board->FaultCount(), 1u) << rig.board->Report();
    EXPECT_EQ(rig.board->ExtestEntries(), 2u);
}

TEST(SimChain, AnotherDeviceOutOfBypassIsAFault) {
    SimRig rig;
    Place(rig, 1, {{6, true, 0x0362D093}, {4, false, 0}});
    RigCable& cable = *rig.cable;
    cable.PulseTrst();
    cable.ResetTap();
    // All zeros: EXTEST in every device.
    cable.Navigate(1);
    cable.Navigate(0);
    cable.Navigate(0);
    // 6 + 4 + 4 zeros, one instruction for each of the three devices.
    Shift(cable, std::vector<uint8_t>(14, 0));
    cable.Navigate(1);
    cable.Navigate(0);  // Run-Test/Idle
    ASSERT_EQ(rig.board->FaultCount(), 2u) << rig.board->Report();
    EXPECT_EQ(rig.board->Faults()[0].kind, SimFaultKind::MemberInstruction);
    EXPECT_EQ(rig.board->Faults()[0].address, 0u);
    // Places count the flash's device too, so the second offender is at 2 and not 1. The flash's
    // device may be in EXTEST and is not reported.
    EXPECT_EQ(rig.board->Faults()[1].address, 2u);
    EXPECT_NE(rig.board->Report().find("chain member not in BYPASS, address 0x2, data 0x0"), std::string::npos);
    // Left there, both are left active.
    rig.board->CheckEndState();
    // The end check adds one fault for each of the two members still out of BYPASS: 2 + 2 = 4.
    ASSERT_EQ(rig.board->FaultCount(), 4u);
    EXPECT_EQ(rig.board->Faults()[2].kind, SimFaultKind::MemberLeftActive);
}

TEST(SimChain, SettingsPlaceMembersFromKeysAndBsdlFiles) {
    ScratchDir dir("sim-chain");
    const std::string fcd = dir.File("chain.fcd");
    const std::string demo = std::string(BSRFLASH_SOURCE_DIR) + "/examples/demo-chain.fcd";
    std::string text = ReadTextFile(demo);
    ASSERT_FALSE(text.empty());
    const std::string bsdl = std::string(BSRFLASH_SOURCE_DIR) + "/examples/demo.bsd";
    // 15 is the length of "Device=demo.bsd". The copy is written to the scratch directory, so it
    // names the BSDL file by its full path. The text must occur in the example: replace throws
    // when find returns npos.
    text.replace(text.find("Device=demo.bsd"), 15, "Device=" + bsdl);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());  // the BSDL reader's temporary files go here
    SimBoardConfig config;
    std::string reason;
    ASSERT_EQ(LoadSimBoardConfig(demo, config, reason), 0) << reason;
    EXPECT_EQ(config.chain.position, 1);
    ASSERT_EQ(config.chain.members.size(), 3u);
    EXPECT_EQ(config.chain.members[0].irLength, 6);
    EXPECT_EQ(config.chain.members[0].idCode, 0x1BF06001u);
    EXPECT_TRUE(config.chain.members[1].target);
    EXPECT_EQ(config.chain.members[2].irLength, 4);
    EXPECT_TRUE(config.chain.members[2].idGiven);
    EXPECT_EQ(config.chain.members[2].idCode, 0x0B5A7001u);

    // A member from a BSDL file; keys refused with the key named.
    struct Case {
        std::string keys;
        std::string reason;  // empty: accepted
    };
    // None but one case sets Position, so the target is at place 0 and members start at 1. Member2
    // alone therefore leaves place 1 open, and Member1 with Position=3 makes just places 0 and 1.
    // Each reason is searched for as a part of the real one, so the text around it may vary.
    const std::vector<Case> cases = {
        {"Member1=" + bsdl + "\n", ""},
        {"Member1=1,0x3\n", "Simulator key Member1: a 1-bit instruction register leaves no opcode for IDCODE"},
        {"Member2=4\n", "Simulator key Member1 is missing"},
        {"Position=3\nMember1=4\n", "Simulator key Position=3 is outside the chain of members 0 to 1"},
        {"Member1=" + dir.File("none.bsd") + "\n", "Simulator key Member1: cannot read BSDL file"},
    };
    for (const Case& c : cases) {
        const size_t at = text.find("[Simulator]\n");
        ASSERT_NE(at, std::string::npos);
        // The example is cut at [Simulator], so its own member keys cannot mix with those of the
        // case. The image file goes to the scratch directory.
        std::string mine = text.substr(0, at) + "[Simulator]\n" + c.keys + "Image=" + dir.File("img.bin") + "\n";
        ASSERT_TRUE(WriteTextFile(fcd, mine));
        CableConfig cableConfig;
        cableConfig.fcdPath = fcd;
        // A new port for each case, which reads the file just written through `fcdPath` when it is
        // opened.
        SimPortIo io(cableConfig);
        const int result = io.Open(reason);
        if (c.reason.empty()) {
            ASSERT_EQ(result, 0) << reason;
            ASSERT_EQ(io.Board()->ChainSize(), 2u);
            // This length comes out of the BSDL file, as the key gives nothing but its path.
            EXPECT_EQ(io.Board()->ChainMember(1).Description().instructionLength, 8) << c.keys;
        } else {
            EXPECT_EQ(result, 1) << c.keys;
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
    }
    std::filesystem::current_path(previous);
}

// Drives the board by single TCK edges instead of through the rig's cable, and expects the same ID
// scan.
TEST(SimChain, EdgeLevelEntryMovesTheWholeChain) {
    SimRig rig;
    Place(rig, 1, {{6, true, 0x0362D093}, {4, false, 0}});
    SimBoard& board = *rig.board;
    uint64_t us = board.NowUs();
    // One TCK period. TDO changes on the falling edge and TMS and TDI are taken on the rising one,
    // so the level is read between the two, before the TAP moves on. `us` grows with each edge to
    // keep the times in order.
    const auto clock = [&](int tms, int tdi) {
        board.TckFalling(++us);
        const uint8_t out = board.TdoLevel();
        board.TckRising(++us, tms, tdi);
        return out;
    };
    board.TrstLow(++us);
    for (int tms : {0, 1, 0, 0}) clock(tms, 1);  // Run-Test/Idle, Select-DR, Capture-DR, Shift-DR
    std::vector<uint8_t> out;
    // TMS stays low, so the TAP remains in Shift-DR during the whole scan, which is sized for
    // three devices.
    for (int i = 0; i < IdScanLength(3); ++i) out.push_back(clock(0, 1));
    DetectedChain seen;
    ParseIdScan(out, 4, seen);
    ASSERT_TRUE(seen.devicesComplete);
    ASSERT_EQ(seen.devices.size(), 3u);
    // Member 0 is nearest TDO, so its code comes out first.
    EXPECT_EQ(seen.devices[0].idCode, 0x0362D093u);
    EXPECT_EQ(seen.devices[1].idCode, SimRig::kIdCode);
    EXPECT_FALSE(seen.devices[2].hasId);
}

}  // namespace
