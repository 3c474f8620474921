// The simulated chips' write buffers (both command sets), their abort conditions, the erase-time
// spread and the sectors and words set up to fail, at the bus level through EXTEST scans.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "sim/SimIntelCommandSet.h"

namespace {

size_t CountFaults(const SimBoard& board, SimFaultKind kind) {
    size_t count = 0;
    for (const SimFault& fault : board.Faults()) count += fault.kind == kind ? 1 : 0;
    return count;
}

RigOptions Buffered(uint16_t commandSet, uint32_t words) {
    RigOptions options;
    options.commandSet = commandSet;
    options.bufferWords = words;
    return options;
}

// AMD: unlock, 0x25 at the sector, count - 1, the words, 0x29: every word programmed in one busy
// period, DQ7 polling on the last word loaded.
TEST(SimWriteBuffer, AmdBufferProgramsEveryWordOfTheLine) {
    RigOptions options = Buffered(0x0002, 16);
    options.programTimeUs = 5000;  // longer than a read cycle through the scan chain
    SimRig rig(options);
    rig.EnterExtest();
    rig.Commands({{rig.U1(), 0xAA}, {rig.U2(), 0x55}, {0x100, 0x25}, {0x100, 3}});
    rig.Commands({{0x120, 0x1111}, {0x121, 0x2222}, {0x123, 0x0044}, {0x122, 0x3333}, {0x100, 0x29}});
    EXPECT_TRUE(rig.board->Flash().Busy(rig.board->NowUs()));
    EXPECT_EQ(rig.ReadWord(0x120) & 0x80, 0x80u) << "DQ7 the complement of the last word's bit 7";
    rig.io->Pause(41);  // a buffer of 16 words takes 8 word times
    for (auto [address, word] : {std::pair{0x120u, 0x1111u}, {0x121u, 0x2222u}, {0x122u, 0x3333u}, {0x123u, 0x0044u}})
        EXPECT_EQ(rig.ReadWord(address), word) << std::hex << address;
    EXPECT_EQ(rig.ReadWord(0x124), 0xFFFFu);
    EXPECT_EQ(rig.board->FaultCount(), 0u);
}

// Each abort condition: a count beyond the buffer, a word in another sector, a word in another
// buffer line, a wrong confirm code. The chip then reads DQ1 set and ignores everything but the
// unlock cycles and 0xF0; nothing is programmed.
TEST(SimWriteBuffer, AmdAbortsAndNeedsUnlockReset) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> cycles;  // after the unlock and 0x25 at 0x100
    };
    const std::vector<Case> cases = {
        {"count beyond the buffer", {{0x100, 16}}},
        {"word in another sector", {{0x100, 1}, {0x100, 0x1234}, {0x200, 0x1234}}},
        {"word in another line", {{0x100, 1}, {0x10E, 0x1234}, {0x110, 0x1234}}},
        {"wrong confirm", {{0x100, 0}, {0x101, 0x1234}, {0x100, 0x30}}},
    };
    for (const Case& c : cases) {
        SimRig rig(Buffered(0x0002, 16));
        rig.EnterExtest();
        rig.Commands({{rig.U1(), 0xAA}, {rig.U2(), 0x55}, {0x100, 0x25}});
        for (auto [address, word] : c.cycles) rig.WriteCycle(address, word);
        EXPECT_EQ(CountFaults(*rig.board, SimFaultKind::BufferAbort), 1u) << c.name;
        EXPECT_EQ(rig.ReadWord(0x101) & 0x02, 0x02u) << c.name << ": DQ1 shows the abort";
        rig.Commands({{0, 0xF0}});
        EXPECT_EQ(rig.ReadWord(0x101) & 0x02, 0x02u) << c.name << ": a plain reset is not enough";
        rig.Commands({{rig.U1(), 0xAA}, {rig.U2(), 0x55}, {rig.U1(), 0xF0}});
        EXPECT_EQ(rig.ReadWord(0x101), 0xFFFFu) << c.name;
        EXPECT_FALSE(rig.board->Flash().Changed()) << c.name;
    }
}

// Intel: 0xE8 at the block (status SR7: buffer free), count - 1, the words, 0xD0, then SR7;
// a bad count or confirm is a command sequence error (SR4 and SR5), nothing programmed.
TEST(SimWriteBuffer, IntelBufferProgramAndSequenceErrors) {
    SimRig rig(Buffered(0x0001, 32));
    rig.EnterExtest();
    rig.Commands({{0x200, 0x60}, {0x200, 0xD0}});
    rig.Commands({{0x200, 0xE8}});
    EXPECT_EQ(rig.ReadWord(0x200) & SimIntelCommandSet::kReady, SimIntelCommandSet::kReady);
    rig.Commands({{0x200, 1}, {0x240, 0xAAAA}, {0x241, 0x5555}, {0x200, 0xD0}});
    rig.io->Pause(1);
    EXPECT_EQ(rig.ReadWord(0x200), uint32_t{SimIntelCommandSet::kReady});
    rig.Commands({{0, 0xFF}});
    EXPECT_EQ(rig.ReadWord(0x240), 0xAAAAu);
    EXPECT_EQ(rig.ReadWord(0x241), 0x5555u);

    const uint32_t sequenceError = SimIntelCommandSet::kProgramError | SimIntelCommandSet::kEraseError;
    for (auto cycles : {std::vector<std::pair<uint32_t, uint32_t>>{{0x200, 0xE8}, {0x200, 32}},
                        std::vector<std::pair<uint32_t, uint32_t>>{{0x200, 0xE8}, {0x200, 0}, {0x250, 0}, {0x200, 0x20}}}) {
        rig.Commands({{0, 0x50}});
        for (auto [address, word] : cycles) rig.WriteCycle(address, word);
        EXPECT_EQ(rig.ReadWord(0x200), SimIntelCommandSet::kReady | sequenceError);
    }
    rig.Commands({{0, 0xFF}});
    EXPECT_EQ(rig.ReadWord(0x250), 0xFFFFu);
    EXPECT_EQ(CountFaults(*rig.board, SimFaultKind::BufferAbort), 2u);
}

// A failing sector keeps an AMD chip busy (DQ6 toggling) and sets DQ5 once its maximum time is
// over; 0xF0 then resets it, with the sector not erased. On an Intel chip the erase ends with
// SR5 after the maximum time. A failing word works the same way with SR4.
TEST(SimWriteBuffer, FailingSectorsAndWords) {
    RigOptions amd;
    amd.memory.assign(8192, 0x00);
    amd.failEraseByte = 0x800;  // sector 2 (word 0x400)
    amd.eraseTimeMaxMs = 4;
    SimRig rig(amd);
    rig.EnterExtest();
    rig.EraseSector(0x400);
    rig.io->Pause(3);
    const uint32_t early = rig.ReadWord(0x400);
    EXPECT_EQ(early & 0x20, 0u) << "DQ5 not before the maximum time";
    rig.io->Pause(2);
    const uint32_t first = rig.ReadWord(0x400), second = rig.ReadWord(0x400);
    EXPECT_EQ(first & 0x20, 0x20u);
    EXPECT_NE(first & 0x40, second & 0x40) << "still toggling";
    rig.Commands({{0, 0xF0}});
    EXPECT_EQ(rig.ReadWord(0x400), 0x0000u) << "not erased";

    RigOptions intel;
    intel.commandSet = 0x0001;
    intel.failProgramByte = 0x20;  // word 0x10
    SimRig chip(intel);
    chip.EnterExtest();
    chip.Commands({{0, 0x60}, {0, 0xD0}, {0x10, 0x40}, {0x10, 0x1234}});
    chip.io->Pause(1);
    EXPECT_EQ(chip.ReadWord(0x10), uint32_t{SimIntelCommandSet::kReady | SimIntelCommandSet::kProgramError});
    chip.Commands({{0, 0x50}, {0, 0xFF}});
    EXPECT_EQ(chip.ReadWord(0x10), 0xFFFFu);
}

// Erase times spread between the typical and the maximum, fixed per sector.
TEST(SimWriteBuffer, EraseTimeSpreadsPerSector) {
    SimFlashConfig config;
    config.eraseTimeMs = 100;
    config.eraseTimeMaxMs = 400;
    config.sectors.assign(64, SimFlashSector{});
    uint64_t low = UINT64_MAX, high = 0;
    for (int i = 0; i < 64; ++i) {
        const uint64_t t = config.EraseTimeUs(i);
        EXPECT_EQ(t, config.EraseTimeUs(i));
        EXPECT_GE(t, 100000u);
        EXPECT_LE(t, 400000u);
        low = std::min(low, t);
        high = std::max(high, t);
    }
    EXPECT_GT(high - low, 150000u) << "the times differ from sector to sector";
    config.eraseTimeMaxMs = 0;
    EXPECT_EQ(config.EraseTimeUs(7), 100000u);
}

}  // namespace
