// The simulated flash at the bus level, through EXTEST scans as the tool drives it.
#include <gtest/gtest.h>

#include <algorithm>

#include "SimRig.h"
#include "sim/SimFinishSpread.h"

namespace {

bool HasFault(const SimBoard& board, SimFaultKind kind) {
    for (const SimFault& fault : board.Faults())
        if (fault.kind == kind) return true;
    return false;
}

TEST(SimFlash, ProgramOnlyClearsBits) {
    struct Case {
        uint16_t before;
        uint16_t programmed;
        uint16_t after;
    };
    const Case cases[] = {
        {0xFFFF, 0x1234, 0x1234},
        {0x0FF0, 0xFF00, 0x0F00},  // 0 bits stay 0
        {0x0000, 0xFFFF, 0x0000},
        {0xA5A5, 0xFFFF, 0xA5A5},
    };
    for (const Case& c : cases) {
        RigOptions options;
        options.memory = {0xFF, 0xFF, static_cast<uint8_t>(c.before), static_cast<uint8_t>(c.before >> 8)};
        SimRig rig(options);
        rig.EnterExtest();
        rig.Program(1, c.programmed);
        rig.io->Pause(1);
        EXPECT_EQ(rig.ReadWord(1), c.after) << std::hex << c.before << " " << c.programmed;
        // Word 1 sits at bytes 2 and 3, least significant byte first.
        EXPECT_EQ(rig.board->Flash().Memory()[2], static_cast<uint8_t>(c.after));
        EXPECT_EQ(rig.board->Flash().Memory()[3], static_cast<uint8_t>(c.after >> 8));
        EXPECT_EQ(rig.ReadWord(0), 0xFFFFu);
        EXPECT_TRUE(rig.board->Faults().empty());
    }
}

// A broken unlock sequence programs nothing and leaves the chip in read mode.
TEST(SimFlash, WrongCyclesProgramNothing) {
    using Cycles = std::vector<std::pair<uint32_t, uint32_t>>;
    const Cycles sequences[] = {
        {{0x555, 0xAA}, {0x2AB, 0x55}, {0x555, 0xA0}, {0x10, 0x0000}},  // wrong second address
        {{0x555, 0xAA}, {0x2AA, 0x54}, {0x555, 0xA0}, {0x10, 0x0000}},  // wrong second data
        {{0x555, 0xAA}, {0x2AA, 0x55}, {0x554, 0xA0}, {0x10, 0x0000}},  // wrong third address
        {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xF0}, {0x10, 0x0000}},  // reset instead
        {{0x10, 0x0000}},                                               // no command at all
    };
    for (const Cycles& cycles : sequences) {
        SimRig rig;
        rig.EnterExtest();
        for (auto [address, word] : cycles) rig.WriteCycle(address, word);
        rig.io->Pause(1);
        EXPECT_EQ(rig.ReadWord(0x10), 0xFFFFu);
        EXPECT_EQ(rig.board->Flash().CommandMode(), SimFlash::Mode::ReadArray);
        EXPECT_FALSE(rig.board->Flash().Changed());
    }
}

// The upper address bits are not decoded for the unlock cycles; the upper data byte is not
// decoded for commands.
TEST(SimFlash, UnlockIgnoresUndecodedBits) {
    SimRig rig;
    rig.EnterExtest();
    rig.Commands({{0xD55, 0xAA}, {0xAAA, 0x3355}, {0xD55, 0xFFA0}, {0x20, 0x0042}});
    rig.io->Pause(1);
    EXPECT_EQ(rig.ReadWord(0x20), 0x0042u);
}

TEST(SimFlash, SectorEraseUsesTheLayoutAndChipEraseAll) {
    SimRig rig;  // sectors (bytes): 4 x 0x400, then 2 x 0x800; words are half of that
    rig.EnterExtest();
    const uint32_t words[] = {0x000, 0x1FF, 0x200, 0x3FF, 0x400, 0xBFF, 0xC00, 0xFFF};
    for (uint32_t w : words) {
        rig.Program(w, 0x0000);
        rig.io->Pause(1);
    }
    rig.EraseSector(0x300);  // inside the second 1 KiB sector: words 0x200..0x3FF
    EXPECT_TRUE(rig.board->Flash().Busy(rig.board->NowUs()));
    rig.io->Pause(2);
    for (uint32_t w : words) EXPECT_EQ(rig.ReadWord(w), (w >= 0x200 && w <= 0x3FF) ? 0xFFFFu : 0u) << std::hex << w;
    rig.EraseSector(0x900);  // the first 2 KiB sector: words 0x800..0xBFF
    rig.io->Pause(2);
    EXPECT_EQ(rig.ReadWord(0x400), 0u);
    EXPECT_EQ(rig.ReadWord(0xBFF), 0xFFFFu);
    EXPECT_EQ(rig.ReadWord(0xC00), 0u);
    rig.Commands({{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x80}, {0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x10}});
    rig.io->Pause(6 * 2);  // chip erase: every sector's time
    for (uint32_t w : words) EXPECT_EQ(rig.ReadWord(w), 0xFFFFu) << std::hex << w;
    EXPECT_TRUE(rig.board->Faults().empty());
}

TEST(SimFlash, AutoselectAndReset) {
    SimRig rig;
    rig.EnterExtest();
    rig.Program(0, 0x1234);
    rig.io->Pause(1);
    rig.Commands({{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0x90}});
    EXPECT_EQ(rig.ReadWord(0), 0x0001u);
    EXPECT_EQ(rig.ReadWord(1), 0x2249u);
    EXPECT_EQ(rig.ReadWord(2), 0x0000u);  // not protected
    rig.Commands({{0x000, 0xF0}});
    EXPECT_EQ(rig.ReadWord(0), 0x1234u);
}

TEST(SimFlash, CfiQuery) {
    SimRig rig;
    rig.EnterExtest();
    rig.Commands({{0x55, 0x98}});
    struct Entry {
        uint32_t offset;
        uint32_t value;
    };
    const Entry table[] = {
        {0x10, 'Q'}, {0x11, 'R'}, {0x12, 'Y'}, {0x13, 0x02}, {0x14, 0x00},  // command set 0002
        {0x27, 13},                                                         // 2^13 = 8 KiB
        {0x28, 0x02},                                                       // x8/x16
        {0x2C, 2},                                                          // two regions
        {0x2D, 3}, {0x2E, 0}, {0x2F, 4}, {0x30, 0},                         // 4 x 1 KiB
        {0x31, 1}, {0x32, 0}, {0x33, 8}, {0x34, 0},                         // 2 x 2 KiB
        {0x40, 'P'}, {0x41, 'R'}, {0x42, 'I'}, {0x4F, 2},                   // bottom boot
    };
    for (const Entry& e : table) EXPECT_EQ(rig.ReadWord(e.offset), e.value) << std::hex << e.offset;
    rig.Commands({{0x000, 0xF0}});
    EXPECT_EQ(rig.ReadWord(0x10), 0xFFFFu);
    // 98 elsewhere than 0x55 is not the query.
    rig.Commands({{0x56, 0x98}});
    EXPECT_EQ(rig.ReadWord(0x10), 0xFFFFu);
}

// x8 mode: byte-mode unlock addresses AAA/555, query tables at even byte addresses; the
// "Unlock" override makes a part that decodes 555/2AA.
TEST(SimFlash, ByteModeUnlockAddresses) {
    struct Case {
        uint32_t unlock1, unlock2;  // the chip's (0: default)
        uint32_t sent1, sent2;      // the cycles' addresses
        bool programs;
        uint32_t idAddress;         // where the device ID shows
    };
    const Case cases[] = {
        {0, 0, 0xAAA, 0x555, true, 0x02},
        {0, 0, 0x555, 0x2AA, false, 0x02},
        {0x555, 0x2AA, 0x555, 0x2AA, true, 0x01},
        {0x555, 0x2AA, 0xAAA, 0x555, false, 0x01},
    };
    for (const Case& c : cases) {
        RigOptions options;
        options.dataWidth = 1;
        options.sectors = "400,4";
        options.unlock1 = c.unlock1;
        options.unlock2 = c.unlock2;
        SimRig rig(options);
        rig.EnterExtest();
        rig.Commands({{c.sent1, 0xAA}, {c.sent2, 0x55}, {c.sent1, 0xA0}, {0x123, 0x5A}});
        rig.io->Pause(1);
        EXPECT_EQ(rig.ReadWord(0x123), c.programs ? 0x5Au : 0xFFu) << std::hex << c.sent1;
        rig.Commands({{rig.U1(), 0xAA}, {rig.U2(), 0x55}, {rig.U1(), 0x90}});
        EXPECT_EQ(rig.ReadWord(c.idAddress), 0x49u) << std::hex << c.unlock1;  // low byte of 2249
        EXPECT_EQ(rig.ReadWord(0), 0x01u);
        rig.Commands({{0, 0xF0}});
        // Upper data lines are not wired in x8 mode and read as pull-ups.
        EXPECT_EQ(rig.ReadWord(0x123) & ~0xFFu, 0u);
    }
}

TEST(SimFlash, BusyStatusPollingAndToggle) {
    RigOptions options;
    options.programTimeUs = 5000;  // longer than a few read cycles through the scan chain
    SimRig rig(options);
    rig.EnterExtest();
    rig.Program(0x40, 0x0012);  // bit 7 of the data is 0: DQ7 reads 1 while busy
    const uint32_t first = rig.ReadWord(0x40);
    const uint32_t second = rig.ReadWord(0x40);
    ASSERT_TRUE(rig.board->Flash().Busy(rig.board->NowUs())) << "the reads must fall inside 5 ms";
    EXPECT_EQ(first & 0x80, 0x80u);
    EXPECT_EQ((first ^ second) & 0x40, 0x40u) << "DQ6 toggles with each read cycle";
    rig.io->Pause(5);
    EXPECT_EQ(rig.ReadWord(0x40), 0x0012u);

    rig.EraseSector(0);
    const uint32_t erasing = rig.ReadWord(0x10);
    EXPECT_EQ(erasing & 0x80, 0u) << "DQ7 reads 0 while erasing";
    EXPECT_NE(erasing, 0xFFFFu);
    // A command while busy is ignored and noted.
    rig.Program(0x41, 0x0000);
    EXPECT_TRUE(HasFault(*rig.board, SimFaultKind::CommandWhileBusy));
    rig.io->Pause(2);
    EXPECT_EQ(rig.ReadWord(0x41), 0xFFFFu);
    EXPECT_EQ(rig.ReadWord(0x40), 0xFFFFu);
}

// The status bits of each state as the AMD data sheets' table gives them, read twice in a row
// (DQ6 toggles on every read cycle, DQ2 on those inside the sectors being erased), and the array
// from the first read after the operation ended.
TEST(SimFlash, StatusBitsOfEachStateAndArrayDataOnceDone) {
    RigOptions options;
    options.programTimeUs = 20000;
    options.eraseTimeMs = 20;
    options.failProgramByte = 0x100;  // word 0x80
    options.programTimeMaxUs = 30000;
    options.bufferWords = 16;
    SimRig rig(options);
    rig.EnterExtest();
    struct Pair {
        uint32_t first, second;
    };
    auto twice = [&rig](uint32_t address) { return Pair{rig.ReadWord(address), rig.ReadWord(address)}; };

    // Program: DQ7 the complement of the data's bit 7, DQ6 toggling, DQ5 DQ3 DQ2 DQ1 low.
    rig.Program(0x40, 0x00A5);
    Pair p = twice(0x40);
    EXPECT_EQ(p.first & 0xBF, 0u);
    EXPECT_EQ((p.first ^ p.second) & 0xFF, 0x40u);
    rig.io->Pause(30);  // the word's time lies between the typical and the maximum
    EXPECT_EQ(rig.ReadWord(0x40), 0x00A5u) << "the first read after the end gives the data";

    // Sector erase (sector 0, words 0..0x1FF): DQ7 low, DQ3 once the erase timer ran out, DQ6
    // toggling; DQ2 toggles inside the sector only.
    rig.EraseSector(0);
    p = twice(0x10);
    EXPECT_EQ(p.first & 0xBB, 0x08u);
    EXPECT_EQ((p.first ^ p.second) & 0xFF, 0x44u);
    p = twice(0x300);
    EXPECT_EQ((p.first ^ p.second) & 0xFF, 0x40u) << "outside the erasing sector DQ2 stays";
    rig.io->Pause(20);
    EXPECT_EQ(rig.ReadWord(0x10), 0xFFFFu);

    // A word that fails: toggling, DQ5 once its maximum time is over, until 0xF0.
    rig.Program(0x80, 0x0000);
    p = twice(0x80);
    EXPECT_EQ(p.first & 0x20, 0u);
    rig.io->Pause(31);
    p = twice(0x80);
    EXPECT_EQ(p.first & 0xA0, 0xA0u);
    EXPECT_EQ((p.first ^ p.second) & 0xFF, 0x40u);
    rig.Commands({{0, 0xF0}});
    EXPECT_EQ(rig.ReadWord(0x80), 0xFFFFu);

    // A write-buffer abort (count beyond the buffer): DQ1, DQ6 toggling, DQ7 the complement of
    // the last word written.
    rig.Commands({{rig.U1(), 0xAA}, {rig.U2(), 0x55}, {0x100, 0x25}, {0x100, 0x0010}});
    p = twice(0x100);
    EXPECT_EQ(p.first & 0xBF, 0x82u);
    EXPECT_EQ((p.first ^ p.second) & 0xFF, 0x40u);
}

// The random end of each operation: within its time and the spread, the same for a seed,
// another for another seed, and spread over the whole range.
TEST(SimFlash, FinishSpreadIsSeededAndCoversItsRange) {
    SimFinishSpread a(1000, 7), b(1000, 7), c(1000, 8);
    uint64_t low = 2000, high = 0;
    int same = 0;
    for (int i = 0; i < 2000; ++i) {
        const uint64_t t = a.Duration(20);
        EXPECT_EQ(t, b.Duration(20));
        same += t == c.Duration(20);
        low = std::min(low, t);
        high = std::max(high, t);
    }
    EXPECT_LT(same, 20);
    EXPECT_LE(low, 40u);
    EXPECT_GE(high, 1000u);
    EXPECT_LE(high, 1020u);
    EXPECT_EQ(SimFinishSpread(0, 3).Duration(20), 20u);
}

TEST(SimFlash, ContentionWhenBothSidesDriveTheDataLines) {
    SimRig rig;
    rig.EnterExtest();
    // Read set-up, then the device switches its data drivers on while RD and CS stay low.
    rig.ReadWord(0);
    EXPECT_TRUE(rig.board->Faults().empty());
    rig.DataEnable(true);
    rig.Scan(false);
    ASSERT_TRUE(HasFault(*rig.board, SimFaultKind::Contention));
    EXPECT_EQ(rig.board->Faults().back().data, 0xFFFFu);  // every data line
    // Staying in that state is one fault, not one per scan.
    const size_t count = rig.board->Faults().size();
    rig.Scan(false);
    EXPECT_EQ(rig.board->Faults().size(), count);
}

TEST(SimFlash, WriteWithReadLowIsRefused) {
    SimRig rig;
    rig.EnterExtest();
    rig.Commands({{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}});
    rig.SetAddress(0x30);
    rig.DataEnable(true);
    rig.DriveData(0x0000);
    rig.Drive(SimRig::kRd, 0);
    rig.Drive(SimRig::kCs, 0);
    rig.Drive(SimRig::kWr, 0);
    rig.Scan(false);
    rig.Drive(SimRig::kWr, 1);
    rig.Scan(false);
    EXPECT_TRUE(HasFault(*rig.board, SimFaultKind::WriteWithReadLow));
    rig.io->Pause(1);
    EXPECT_EQ(rig.ReadWord(0x30), 0xFFFFu);
}

// Address on the later falling edge of WE# and CE#, data on the first rising edge: here CE#
// strobes while WE# stays low.
TEST(SimFlash, ChipSelectControlledWrite) {
    SimRig rig;
    rig.EnterExtest();
    rig.Commands({{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}});
    rig.Drive(SimRig::kCs, 1);
    rig.Drive(SimRig::kWr, 0);
    rig.Scan(false);
    rig.SetAddress(0x77);
    rig.DriveData(0x4321);
    rig.Drive(SimRig::kCs, 0);  // the later falling edge: address 0x77
    rig.Scan(false);
    rig.SetAddress(0x78);        // address changes after the latch: no effect
    rig.Scan(false);
    rig.Drive(SimRig::kCs, 1);  // first rising edge: data 0x4321
    rig.Scan(false);
    rig.Drive(SimRig::kWr, 1);
    rig.Scan(false);
    rig.io->Pause(1);
    EXPECT_EQ(rig.ReadWord(0x77), 0x4321u);
    EXPECT_EQ(rig.ReadWord(0x78), 0xFFFFu);
    EXPECT_TRUE(rig.board->Faults().empty());
}

}  // namespace
