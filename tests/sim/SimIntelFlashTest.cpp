// The simulated flash with the Intel command set, and broken wiring between the device and the
// flash, at the bus level through EXTEST scans.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "sim/SimIntelCommandSet.h"

namespace {

constexpr uint32_t kReady = SimIntelCommandSet::kReady;
constexpr uint32_t kLocked = SimIntelCommandSet::kLocked;
constexpr uint32_t kProgramError = SimIntelCommandSet::kProgramError;
constexpr uint32_t kEraseError = SimIntelCommandSet::kEraseError;

RigOptions Intel(uint16_t commandSet = 0x0001) {
    RigOptions options;
    options.commandSet = commandSet;
    return options;
}

size_t CountFaults(const SimBoard& board, SimFaultKind kind) {
    size_t count = 0;
    for (const SimFault& fault : board.Faults()) count += fault.kind == kind ? 1 : 0;
    return count;
}

// Every block powers up locked: program and erase refuse it with SR1 and their error bit, which
// stay until cleared; after unlocking, the block programs and erases.
TEST(SimIntelFlash, BlocksPowerUpLockedAndUnlockPerBlock) {
    SimRig rig(Intel());
    rig.EnterExtest();
    rig.Commands({{0x210, 0x40}, {0x210, 0x1234}});
    EXPECT_EQ(rig.ReadWord(0x210), kReady | kLocked | kProgramError);
    rig.Commands({{0x200, 0x20}, {0x200, 0xD0}});
    EXPECT_EQ(rig.ReadWord(0), kReady | kLocked | kProgramError | kEraseError);
    rig.Commands({{0, 0x50}});
    EXPECT_EQ(rig.ReadWord(0), kReady);
    rig.Commands({{0, 0xFF}});
    EXPECT_EQ(rig.ReadWord(0x210), 0xFFFFu);
    EXPECT_FALSE(rig.board->Flash().Changed());

    rig.Commands({{0x200, 0x60}, {0x2FF, 0xD0}});  // any address inside the block
    rig.Commands({{0x210, 0x10}, {0x210, 0x1234}});
    rig.io->Pause(1);
    EXPECT_EQ(rig.ReadWord(0x210), kReady) << "program leaves the chip reading its status";
    rig.Commands({{0, 0xFF}});
    EXPECT_EQ(rig.ReadWord(0x210), 0x1234u);
    // The neighbouring blocks stay locked; locking again refuses the block once more.
    rig.Commands({{0x400, 0x40}, {0x400, 0x0000}, {0x200, 0x60}, {0x200, 0x01}, {0x211, 0x40}, {0x211, 0}});
    EXPECT_EQ(rig.ReadWord(0), kReady | kLocked | kProgramError);
    rig.Commands({{0, 0xFF}});
    EXPECT_EQ(rig.ReadWord(0x400), 0xFFFFu);
    EXPECT_EQ(rig.ReadWord(0x211), 0xFFFFu);
    EXPECT_TRUE(rig.board->Faults().empty());
}

// Block erase runs for the erase time: every read gives the status with SR7 low, only 0x70 is
// taken, anything else is a command while busy; then SR7 rises and the block reads erased.
TEST(SimIntelFlash, BlockEraseBusyStatusAndCommandsWhileBusy) {
    SimRig rig(Intel());
    rig.EnterExtest();
    for (uint32_t block : {0x200u, 0x400u}) rig.Commands({{block, 0x60}, {block, 0xD0}});
    for (uint32_t word : {0x200u, 0x3FFu, 0x400u}) {
        rig.Commands({{word, 0x40}, {word, 0x0000}});
        rig.io->Pause(1);
    }
    rig.Commands({{0x300, 0x20}, {0x300, 0xD0}});
    EXPECT_TRUE(rig.board->Flash().Busy(rig.board->NowUs()));
    EXPECT_EQ(rig.ReadWord(0x200), 0u) << "SR7 low while erasing";
    rig.Commands({{0, 0xFF}});  // refused while busy
    rig.Commands({{0, 0x70}});  // taken
    EXPECT_EQ(CountFaults(*rig.board, SimFaultKind::CommandWhileBusy), 1u);
    rig.io->Pause(2);
    EXPECT_EQ(rig.ReadWord(0x200), kReady);
    rig.Commands({{0, 0xFF}});
    EXPECT_EQ(rig.ReadWord(0x200), 0xFFFFu);
    EXPECT_EQ(rig.ReadWord(0x3FF), 0xFFFFu);
    EXPECT_EQ(rig.ReadWord(0x400), 0x0000u);
}

// A two-cycle command whose second cycle is no confirmation: a command sequence error (SR4 and
// SR5), nothing changes.
TEST(SimIntelFlash, WrongConfirmationIsASequenceError) {
    const std::pair<uint32_t, uint32_t> second[] = {{0x200, 0xFF}, {0x200, 0x30}};
    for (uint32_t first : {0x20u, 0x60u}) {
        for (auto [address, code] : second) {
            SimRig rig(Intel());
            rig.EnterExtest();
            rig.Commands({{0x200, first}, {address, code}});
            EXPECT_EQ(rig.ReadWord(0), kReady | kProgramError | kEraseError) << std::hex << first << " " << code;
            rig.Commands({{0, 0x90}});
            EXPECT_EQ(rig.ReadWord(0x202), 1u) << "the block stays locked";
        }
    }
}

// Read identifier: manufacturer and device at offsets 0 and 1, the block's lock state at its
// offset 2; the CFI table names the command set, the x16 interface and the regions.
TEST(SimIntelFlash, IdentifierAndCfiQuery) {
    for (uint16_t commandSet : {uint16_t{0x0001}, uint16_t{0x0003}}) {
        SimRig rig(Intel(commandSet));
        rig.EnterExtest();
        rig.Commands({{0x800, 0x60}, {0x800, 0xD0}, {0, 0x90}});
        EXPECT_EQ(rig.ReadWord(0), 0x0001u);
        EXPECT_EQ(rig.ReadWord(1), 0x2249u);
        EXPECT_EQ(rig.ReadWord(0x202), 1u);
        EXPECT_EQ(rig.ReadWord(0x802), 0u);
        rig.Commands({{0x55, 0x98}});
        struct Entry {
            uint32_t offset;
            uint32_t value;
        };
        const Entry table[] = {
            {0x10, 'Q'}, {0x11, 'R'}, {0x12, 'Y'}, {0x13, commandSet}, {0x14, 0},
            {0x15, commandSet == 1 ? 0x40u : 0u},  // primary extended table: none for 0003
            {0x1F, 4}, {0x23, 1},                  // program 20 us: 16 us typical, 32 us max
            {0x21, 1}, {0x25, 1},                  // block erase 2 ms: 2 ms, 4 ms max
            {0x22, 0}, {0x26, 0},                  // no chip erase
            {0x27, 13}, {0x28, 0x01}, {0x29, 0},   // 8 KiB, x16
            {0x2C, 2}, {0x2D, 3}, {0x2F, 4}, {0x31, 1}, {0x33, 8},
            {0x40, commandSet == 1 ? uint32_t{'P'} : 0u},
        };
        for (const Entry& e : table)
            EXPECT_EQ(rig.ReadWord(e.offset), e.value) << std::hex << commandSet << " @" << e.offset;
        rig.Commands({{0, 0xFF}});
        EXPECT_EQ(rig.ReadWord(0x10), 0xFFFFu);
    }
}

// The AMD chip's CFI times bracket its own times: typical at or below, maximum at or above.
TEST(SimIntelFlash, AmdCfiTimesBracketTheChipsTimes) {
    struct Case {
        uint32_t programUs, eraseMs;
        uint32_t programTypical, programMax, eraseTypical, eraseMax;
    };
    const Case cases[] = {{20, 2, 4, 1, 1, 1}, {16, 500, 4, 1, 8, 1}, {1, 3, 0, 1, 1, 1}};
    for (const Case& c : cases) {
        RigOptions options;
        options.programTimeUs = c.programUs;
        options.eraseTimeMs = c.eraseMs;
        SimRig rig(options);
        rig.EnterExtest();
        rig.Commands({{0x55, 0x98}});
        EXPECT_EQ(rig.ReadWord(0x1F), c.programTypical) << c.programUs;
        EXPECT_EQ(rig.ReadWord(0x23), c.programMax) << c.programUs;
        EXPECT_EQ(rig.ReadWord(0x21), c.eraseTypical) << c.eraseMs;
        EXPECT_EQ(rig.ReadWord(0x25), c.eraseMax) << c.eraseMs;
    }
}

// Broken wiring: what the device reads of a word and what the flash takes of a written one.
TEST(SimWiringFaults, StuckSwappedAndOpenLines) {
    struct Case {
        const char* name;
        int stuckLine, stuckLevel, swapA, swapB;
        const char* openLine;
        uint32_t stored;        // the word in the flash
        uint32_t read;          // what the device reads of it
        uint32_t driven;        // what the device drives
        uint32_t seen;          // what reaches the flash's data lines
    };
    const Case cases[] = {
        {"D3 stuck at 1", 3, 1, -1, -1, "", 0x0000, 0x0008, 0x0000, 0x0008},
        {"D3 stuck at 0", 3, 0, -1, -1, "", 0xFFFF, 0xFFF7, 0xFFFF, 0xFFF7},
        {"D15 stuck at 0", 15, 0, -1, -1, "", 0x8001, 0x0001, 0x9234, 0x1234},
        {"D0 and D8 swapped", -1, 0, 0, 8, "", 0x0001, 0x0100, 0x0001, 0x0100},
        {"D5 open", -1, 0, -1, -1, "D5", 0x0000, 0x0020, 0x0000, 0x0020},
        {"CS open", -1, 0, -1, -1, "CS", 0x0000, 0xFFFF, 0x1234, 0x1234},
    };
    for (const Case& c : cases) {
        RigOptions options;
        options.memory = {static_cast<uint8_t>(c.stored), static_cast<uint8_t>(c.stored >> 8)};
        options.stuckLine = c.stuckLine;
        options.stuckLevel = c.stuckLevel;
        options.swapA = c.swapA;
        options.swapB = c.swapB;
        options.openLine = c.openLine;
        SimRig rig(options);
        rig.EnterExtest();
        EXPECT_EQ(rig.ReadWord(0), c.read) << c.name;
        rig.DataEnable(true);
        rig.DriveData(c.driven);
        rig.Scan(false);
        EXPECT_EQ(rig.board->Lines().data, c.seen) << c.name;
    }
}

}  // namespace
