// The identify algorithm and its texts without a scan chain: the wiring check's tables, the
// [Flash] values derived from a CFI table, and the identifier over a scripted chip.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "flash/FlashIdentifier.h"
#include "flash/FlashIdentifyReport.h"
#include "flash/FlashWiringCheck.h"

namespace {

// A finding counts when it contains `part` anywhere, so a test pins the telling words and leaves
// the rest of the sentence free. An empty list gives false. Other findings in the list do not
// matter, which is why tests that need an exact number check the size as well.
bool Has(const std::vector<std::string>& findings, const std::string& part) {
    for (const std::string& finding : findings)
        if (finding.find(part) != std::string::npos) return true;
    return false;
}

TEST(FlashWiringCheck, DataPinsThatDoNotFollowTheDevice) {
    // Builds what the tool would sample for four driven words when the lines in `stuckMask` hold
    // the levels in `stuckLevels` and the others follow. With mask 0x8009 and levels 0x8001,
    // driving 0x0000 samples 0x8001, 0xFFFF samples 0xFFF7 and 0x5555 samples 0xD555. The four
    // words put each line at both levels, so a line stuck at either one differs somewhere.
    auto samples = [](uint32_t stuckMask, uint32_t stuckLevels) {
        std::vector<FlashPadSample> result;
        for (uint32_t driven : {0x0000u, 0xFFFFu, 0x5555u, 0xAAAAu})
            result.push_back({driven, (driven & ~stuckMask) | (stuckLevels & stuckMask)});
        return result;
    };
    EXPECT_TRUE(CheckDataPins(16, samples(0, 0)).empty());
    const std::vector<std::string> findings = CheckDataPins(16, samples(0x8009, 0x8001));
    // One finding for each bad line, lowest line first, however many of the four samples it
    // spoils. This is an ASSERT because the lines below index the list and would run past its end
    // if it were shorter.
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_NE(findings[0].find("D0 reads 1 while the device drives it 0: stuck at 1"), std::string::npos);
    EXPECT_NE(findings[1].find("D3 reads 0 while the device drives it 1: stuck at 0"), std::string::npos);
    EXPECT_NE(findings[2].find("D15 reads 1"), std::string::npos);
    // A line that follows neither level: shorted to another.
    EXPECT_TRUE(Has(CheckDataPins(8, {{0x00, 0x00}, {0xFF, 0xFF}, {0x55, 0x57}, {0xAA, 0xAA}}), "D1 does not read what"));
}

// Each case is the three letters 0x51, 0x52, 0x59 with one wiring fault applied, so the expected
// text follows from comparing bit columns across the three answers.
TEST(FlashWiringCheck, AnswersExplainedByTheirBitPatterns) {
    const std::vector<uint32_t> qry = FlashIdentifier::ExpectedQry();
    struct Case {
        const char* name;
        int lines;
        std::vector<uint32_t> observed;
        const char* finding;  // nullptr: none
    };
    // For the D0/D8 swap, Q (0x51) has D0 high and D8 low, so it arrives as 0x150; R (0x52) has
    // both low and stays; Y (0x59) arrives as 0x158. An open D3 ORs 0x08 into each letter: 0x59,
    // 0x5A, 0x59. In the last case D0 reads 0, 1, 1 where 1, 0, 1 is expected: it is neither
    // constant nor a copy of another line's column, so only "wrong values" can be said.
    const Case cases[] = {
        {"as expected", 16, {0x51, 0x52, 0x59}, nullptr},
        {"all ones", 16, {0xFFFF, 0xFFFF, 0xFFFF}, "no answer at all"},
        {"all ones on x8", 8, {0xFF, 0xFF, 0xFF}, "no answer at all"},
        {"all zeros", 16, {0, 0, 0}, "every data line reads 0"},
        {"D0 and D8 swapped", 16, {0x150, 0x52, 0x158}, "D0 and D8 look swapped"},
        {"D0 and D1 swapped", 8, {0x52, 0x51, 0x5A}, "D0 and D1 look swapped"},
        {"D3 open", 16, {0x59, 0x5A, 0x59}, "D3 reads 1 in every answer: not connected, or stuck"},
        {"D8 to D15 open", 16, {0xFF51, 0xFF52, 0xFF59}, "D15 reads 1 in every answer"},
        {"D4 stuck at 0", 8, {0x41, 0x42, 0x49}, "D4 reads 0 in every answer"},
        {"D0 wrong", 8, {0x50, 0x53, 0x59}, "D0 reads wrong values"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> findings = ExplainAnswers(c.lines, qry, c.observed);
        // Without an expected finding the list must be empty, so a false alarm fails the case.
        // Otherwise further findings are allowed, as with D8 to D15 open, where only D15 is looked
        // for.
        if (c.finding == nullptr)
            EXPECT_TRUE(findings.empty()) << c.name;
        else
            EXPECT_TRUE(Has(findings, c.finding)) << c.name << ": " << (findings.empty() ? "" : findings[0]);
    }
    // Both lines of a swapped pair read wrong, so a report made line by line would name the fault
    // twice. The size check holds it to one.
    EXPECT_EQ(ExplainAnswers(16, qry, {0x150, 0x52, 0x158}).size(), 1u) << "one finding for the pair";
}

// Letters read from other offsets: the address line that moved them, at either scaling (bus
// line A<bit + shift>); data-line faults and right answers name no address line.
TEST(FlashWiringCheck, LettersFromOtherOffsetsNameAnAddressLine) {
    struct Case {
        int lines;
        std::vector<uint32_t> observed;
        const char* finding;  // nullptr: none
    };
    // The letters sit at offsets 0x10, 0x11 and 0x12, so a stuck address line reads a neighbour
    // instead. A0 at 0 turns 0x11 into 0x10 and gives Q Q Y; A0 at 1 turns 0x10 into 0x11 and 0x12
    // into 0x13, giving R R and a value that is no letter, shown as "?". A1 at 0 turns 0x12 into
    // 0x10 (Q R Q), and A1 at 1 turns 0x10 into 0x12 and 0x11 into 0x13.
    const Case cases[] = {
        {16, {'Q', 'Q', 'Y'}, "(read Q Q Y for Q R Y): address line A0 looks stuck at 0, or shorted to ground"},
        {16, {'R', 'R', 0x02}, "(read R R ? for Q R Y): address line A0 looks stuck at 1, or not connected"},
        {16, {'Q', 'R', 'Q'}, "address line A1 looks stuck at 0"},
        {16, {'Y', 0x02, 'Y'}, "address line A1 looks stuck at 1"},
        {8, {0xFF52, 0xFF52, 0xFF01}, "address line A0 looks stuck at 1"},  // beyond the lines: ignored
        {16, {'Q', 'R', 'Y'}, nullptr},
        {16, {0x59, 0x5A, 0x59}, nullptr},   // D3 open, not A1 at 1: 0x13 is no letter
        {16, {0xFFFF, 0xFFFF, 0xFFFF}, nullptr},
        {16, {'R', 'Q', 'Y'}, nullptr},      // no single stuck line gives it
        {16, {'Q', 'R'}, nullptr},
    };
    for (const Case& c : cases) {
        // Shift 0 means that the chip's address bits and the bus lines have the same numbers. An
        // empty string is the answer for "no address line explains this", and it is also what two
        // answers instead of three must give.
        const std::string finding = ExplainMovedLetters(c.lines, c.observed, 0);
        if (c.finding == nullptr)
            EXPECT_EQ(finding, "") << c.observed.size();
        else
            EXPECT_NE(finding.find(c.finding), std::string::npos) << finding;
    }
    EXPECT_NE(ExplainMovedLetters(8, {'Q', 'Q', 'Y'}, 1).find("address line A1 looks stuck at 0"), std::string::npos)
        << "byte mode: the chip's A0 is the bus's A1";
}

// The base identity the report tests start from and then alter field by field. Its values agree
// with each other: 8 blocks of 0x2000 and 31 of 0x10000 make 0x200000 bytes, which is 2^21. A test
// that changes the size or the regions has to keep that sum in mind.
FlashIdentity Identity(uint16_t commandSet, int dataWidth, int shift = 0) {
    FlashIdentity identity;
    identity.dataWidth = dataWidth;
    identity.qrySeen = identity.cfiAnswered = true;
    identity.cfiShift = shift;
    identity.cfi.commandSet = commandSet;
    identity.cfi.sizeLog2 = 21;
    identity.cfi.typical[2] = 9;  // 512 ms
    // The maximum is an exponent on top of the typical time, not a time of its own: 2^9 ms times
    // 2^1 gives the 1024 ms.
    identity.cfi.maximum[2] = 1;  // 1024 ms
    identity.cfi.regions = {{8, 0x2000}, {31, 0x10000}};
    return identity;
}

TEST(FlashIdentifyReport, SectionForEachCommandSetStyle) {
    struct Case {
        const char* name;
        FlashIdentity identity;
        int addrWidth;
        const char* writeCmd;
        const char* eraseCmd;
        const char* readCmd;
    };
    // Here the unlock addresses come from the autoselect answer. They must win over the usual 555
    // and 2AA, since the expected cycles of this case use 5555 and 2AAA.
    FlashIdentity sst = Identity(0x0701, 2);
    sst.amd.answered = true;
    sst.amd.unlock1 = 0x5555;
    sst.amd.unlock2 = 0x2AAA;
    // The address width counts words: 2^21 bytes need 20 lines at two bytes a word and 21 at one.
    // An x8 bus alone does not change the unlock addresses; the CFI shift does. With shift 1 they
    // become AAA and 555, with shift 0 they stay 555 and 2AA. The Intel rows also need a read
    // command, while the AMD style rows leave it empty.
    const Case cases[] = {
        {"AMD x16", Identity(0x0002, 2), 20, "555,AA,2AA,55,555,A0", "555,AA,2AA,55,555,80,555,AA,2AA,55,0,30", ""},
        {"AMD x8 in byte mode", Identity(0x0002, 1, 1), 21, "AAA,AA,555,55,AAA,A0",
         "AAA,AA,555,55,AAA,80,AAA,AA,555,55,0,30", ""},
        {"AMD x8 only", Identity(0x0004, 1, 0), 21, "555,AA,2AA,55,555,A0", "555,AA,2AA,55,555,80,555,AA,2AA,55,0,30", ""},
        {"SST", sst, 20, "5555,AA,2AAA,55,5555,A0", "5555,AA,2AAA,55,5555,80,5555,AA,2AAA,55,0,30", ""},
        {"Intel extended", Identity(0x0001, 2), 20, "0,40", "0,60,0,D0,0,20,0,D0", "0,FF"},
        {"Intel standard", Identity(0x0003, 2), 20, "0,40", "0,60,0,D0,0,20,0,D0", "0,FF"},
    };
    for (const Case& c : cases) {
        const FlashSection section = SuggestFlashSection(c.identity);
        EXPECT_EQ(section.addrWidth, c.addrWidth) << c.name;
        EXPECT_EQ(FormatCycles(section.writeCmd), c.writeCmd) << c.name;
        EXPECT_EQ(FormatCycles(section.eraseCmd), c.eraseCmd) << c.name;
        EXPECT_EQ(FormatCycles(section.readCmd), c.readCmd) << c.name;
        EXPECT_EQ(section.eraseDelay, 1100) << c.name;
        EXPECT_EQ(FormatBlocks(section.blocks), "2000,8,10000,31") << c.name;
    }
    // A command set without known cycles: the section says so instead of guessing.
    const FlashSection unknown = SuggestFlashSection(Identity(0x0100, 2));
    EXPECT_FALSE(unknown.cyclesKnown);
    // The text has to leave the WriteCmd key out altogether, not print it empty, and name the
    // command set in four hex digits so the user can look the cycles up.
    const std::string text = FormatFlashSection(unknown, 0x0100);
    EXPECT_EQ(text.find("WriteCmd="), std::string::npos);
    EXPECT_NE(text.find("no cycles known for command set 0x0100"), std::string::npos);
}

TEST(FlashIdentifyReport, EraseDelayFromTheLongestBlockErase) {
    struct Case {
        uint8_t typical, maximum;
        int delay;
    };
    // The wait is 2^(typical + maximum) ms, rounded up to a full hundred once it is large enough:
    // 9 and 1 give 1024 and so 1100, 4 and 4 give 256 and so 300, while 4 and 1 give 32, which
    // stays as it is. A typical exponent of 0 means the table gives no time, and the result is -1
    // whatever the maximum says.
    const Case cases[] = {{9, 0, 600}, {8, 1, 600}, {9, 1, 1100}, {4, 1, 32}, {4, 4, 300}, {10, 4, 16400}, {0, 4, -1},
                          {200, 200, 0x7FFFFFFF / 100 * 100}};
    for (const Case& c : cases) {
        FlashIdentity identity = Identity(0x0002, 2);
        identity.cfi.typical[2] = c.typical;
        identity.cfi.maximum[2] = c.maximum;
        const int delay = SuggestFlashSection(identity).eraseDelay;
        // Exponents of 200 go far beyond an int. The test asks only for a very large positive
        // delay, so the exact cap may change, but a result that wraps to a small or negative wait
        // fails.
        if (c.typical == 200)
            EXPECT_GE(delay, 1 << 30);
        else
            EXPECT_EQ(delay, c.delay) << int{c.typical} << " " << int{c.maximum};
    }
}

TEST(FlashIdentifyReport, TypicalTimesFromTheCfiTable) {
    // 2^n us at 0x1F (word) and 0x20 (buffer), 2^n ms at 0x21; the buffer's only where the
    // buffer is used, none where the table gives 0 or more than the key takes.
    FlashIdentity identity = Identity(0x0002, 2);
    identity.cfi.typical[0] = 4;
    identity.cfi.maximum[0] = 3;  // the longest word: 2^(4 + 3) us
    // 2^8 gives the 256 us expected for a buffer. It stays set in the second half of the test,
    // where only the missing buffer can make that time vanish.
    identity.cfi.typical[1] = 8;
    identity.cfi.bufferLog2 = 6;
    FlashSection chip = SuggestFlashSection(identity);
    EXPECT_EQ(chip.wordTimeUs, 16);
    EXPECT_EQ(chip.bufferTimeUs, 256);
    EXPECT_EQ(chip.eraseTimeMs, 512);
    EXPECT_EQ(chip.wordTimeMaxUs, 128);
    const std::string text = FormatFlashSection(chip, 0x0002);
    // Matched as one run of text, so the order of the keys and the comment line between BufferSize
    // and the times are fixed too. The erase time of 512 comes from the exponent 9 set in
    // Identity.
    EXPECT_NE(text.find("BufferSize=64\n; the chip's typical times: a poll asks its first question once they are over\n"
                        "WordProgramTime=16\nBufferProgramTime=256\nBlockEraseTime=512\nWordProgramTimeMax=128\n"),
              std::string::npos)
        << text;

    identity.cfi.bufferLog2 = 0;  // no buffer: no buffer time
    // The longest word time falls away together with the typical one: maximum[0] is still 3 here,
    // yet wordTimeMaxUs must be 0 as well.
    identity.cfi.typical[0] = 20;  // 2^20 us: beyond WordProgramTime's limit
    identity.cfi.typical[2] = 0;
    chip = SuggestFlashSection(identity);
    EXPECT_EQ(chip.wordTimeUs, 0);
    EXPECT_EQ(chip.bufferTimeUs, 0);
    EXPECT_EQ(chip.eraseTimeMs, 0);
    EXPECT_EQ(chip.wordTimeMaxUs, 0);
    // With all the times at 0, the comment line that introduces them must go too, or it would
    // stand above nothing.
    EXPECT_EQ(FormatFlashSection(chip, 0x0002).find("typical times"), std::string::npos);
}

TEST(FlashIdentifyReport, ComparesValuesNotTexts) {
    const FlashSection chip = SuggestFlashSection(Identity(0x0002, 2));
    // Starting from a copy of the chip's section makes each reported line traceable to a field
    // changed here. The file's section is the first argument; swapping the two would swap "says"
    // in the messages.
    FlashSection file = chip;
    // Neighbouring runs of the same block size add up (4 + 4 = 8) and a run of zero blocks counts
    // for nothing, so both lists describe the same chip.
    file.blocks = {{4, 0x2000}, {4, 0x2000}, {31, 0x10000}, {0, 0x10000}};  // the same layout, split
    EXPECT_TRUE(CompareFlashSections(file, chip).empty());
    file.blocks = {{8, 0x2000}, {30, 0x10000}};
    file.addrWidth = 19;
    file.eraseDelay = 5000;
    const std::vector<std::string> lines = CompareFlashSections(file, chip);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "AddrWidth: the FCD file says 19, the chip says 20");
    EXPECT_EQ(lines[1], "EraseDelay: the FCD file says 5000, the chip says 1100 (the file's wait is longer than needed)");
    EXPECT_EQ(lines[2], "Block: the FCD file says 2000,8,10000,30, the chip says 2000,8,10000,31");
}

// Buffered programming is suggested where the tool's buffer cycles fit the command set and the
// buffer holds two words or more; the file's programming keys are named only where the chip
// cannot do what they ask.
TEST(FlashIdentifyReport, WriteBufferAndPolling) {
    struct Case {
        uint16_t commandSet;
        int dataWidth;
        uint8_t bufferLog2;
        PollMode poll;
        bool buffer;
    };
    // The limits are in words, not bytes: a 2^2 byte buffer on a 4-byte bus holds a single word
    // and gains nothing. 2^17 bytes is turned down at the other end. 0x0701 and 0x0200 have a
    // known way of polling but are given no buffer programming, so the two answers must be decided
    // separately.
    const Case cases[] = {
        {0x0002, 2, 6, PollMode::Toggle, true},  {0x0004, 1, 5, PollMode::Toggle, true},
        {0x0001, 2, 5, PollMode::Status, true},  {0x0003, 2, 6, PollMode::Status, true},
        {0x0002, 2, 0, PollMode::Toggle, false}, {0x0002, 4, 2, PollMode::Toggle, false},
        {0x0002, 2, 17, PollMode::Toggle, false}, {0x0701, 2, 5, PollMode::Toggle, false},
        {0x0200, 2, 6, PollMode::Status, false}, {0x0100, 2, 6, PollMode::None, false},
    };
    for (const Case& c : cases) {
        FlashIdentity identity = Identity(c.commandSet, c.dataWidth);
        identity.cfi.bufferLog2 = c.bufferLog2;
        const FlashSection chip = SuggestFlashSection(identity);
        const std::string name = std::to_string(c.commandSet) + " x" + std::to_string(c.bufferLog2);
        EXPECT_EQ(chip.poll, c.poll) << name;
        EXPECT_EQ(chip.program == ProgramMode::Buffer, c.buffer) << name;
        // The chip's buffer size is kept even where buffered programming is not suggested; 2^17
        // still gives 131072. An exponent of 0 means no buffer and must not turn into 1 << 0, a
        // buffer of one byte.
        EXPECT_EQ(chip.bufferBytes, c.bufferLog2 == 0 ? 0 : 1 << c.bufferLog2) << name;
        const std::string text = FormatFlashSection(chip, c.commandSet);
        // Compares "found" with the expected flag, so the two keys must appear together when the
        // buffer is suggested and must not appear when it is not. For exponent 6 the text sought
        // ends in BufferSize=64.
        EXPECT_EQ(text.find("Program=buffer\nBufferSize=" + std::to_string(1 << c.bufferLog2) + "\n") != std::string::npos,
                  c.buffer)
            << text;
    }

    FlashIdentity identity = Identity(0x0002, 2);
    identity.cfi.bufferLog2 = 6;
    const FlashSection chip = SuggestFlashSection(identity);
    // A file that programs word by word works on a chip with a buffer, so not using the buffer is
    // no difference worth a line.
    FlashSection file = SuggestFlashSection(Identity(0x0002, 2));  // no programming keys
    EXPECT_TRUE(CompareFlashSections(file, chip).empty());
    // Data and toggle polling both suit this command set, so changing from one to the other gives
    // no line. Only the buffer of 32 against 64 is left to report, as slower but workable.
    file.poll = PollMode::Data;  // AMD style, as the chip's toggle
    file.program = ProgramMode::Buffer;
    file.bufferBytes = 32;
    EXPECT_EQ(CompareFlashSections(file, chip),
              std::vector<std::string>{
                  "BufferSize: the FCD file says 32, the chip says 64 (the file's buffer is smaller: more program operations)"});
    // Now both keys ask for something the chip cannot do. The exact comparison also fixes the
    // order, polling before buffer size.
    file.poll = PollMode::Status;
    file.bufferBytes = 128;
    EXPECT_EQ(CompareFlashSections(file, chip),
              (std::vector<std::string>{
                  "Poll: the FCD file says status, the chip says toggle (the file's polling is another command set's)",
                  "BufferSize: the FCD file says 128, the chip says 64 (the file's buffer is larger than the chip's)"}));
}

// A chip scripted by its CFI table: 0x98 at 0x55 shows the table, 0xF0 / 0xFF the array.
class ScriptedChip : public FlashWordBus {
public:
    explicit ScriptedChip(std::map<uint32_t, uint8_t> table) : cfi(std::move(table)) {}
    // Writes other than these are ignored, unlock cycles included, so this chip never shows
    // autoselect data. The two ways back to the array work at any address, which lets the
    // identifier use either style of reset.
    void Write(uint32_t address, uint32_t value) override {
        if (value == 0x98 && address == 0x55) query = true;
        if (value == 0xF0 || value == 0xFF) query = false;
    }
    uint32_t Read(uint32_t address) override {
        // Outside the query mode the array reads as erased, so an identifier that reads before it
        // has entered the query sees no letters.
        if (!query) return 0xFFFF;
        const auto it = cfi.find(address);
        // Offsets missing from the script read 0, so a table lists only the bytes that matter to
        // its test. Stored values are bytes, which leaves the upper data lines at 0.
        return it == cfi.end() ? 0 : it->second;
    }
    // Echoing the driven word makes each data line follow the tool, so the wiring check finds
    // nothing and cannot disturb what these tests look for.
    uint32_t DriveAndSample(uint32_t value) override { return value; }
    bool Lost() override { return false; }

private:
    std::map<uint32_t, uint8_t> cfi;
    bool query = false;
};

// A table for a 2^21 byte top boot chip. Bytes 0x13 and 0x15 give command set 2 and the place of
// the "PRI" table, 0x40, so moving one means moving the other. `bottomFirst` changes only the
// order in which the two regions are listed; the boot flag at 0x4F says top in both.
std::map<uint32_t, uint8_t> TopBootTable(bool bottomFirst) {
    std::map<uint32_t, uint8_t> t = {{0x10, 'Q'}, {0x11, 'R'}, {0x12, 'Y'}, {0x13, 0x02}, {0x15, 0x40},
                                     {0x21, 0x09}, {0x25, 0x01}, {0x27, 21}, {0x28, 0x02}, {0x2C, 2},
                                     {0x40, 'P'}, {0x41, 'R'}, {0x42, 'I'}, {0x43, '1'}, {0x44, '1'}, {0x4F, 3}};
    // Each region is four bytes, low byte first: the block count less one, then the block size in
    // units of 256 bytes. {7, 0, 0x20, 0} is 8 blocks of 0x2000, and {30, 0, 0, 1} is 31 blocks of
    // 0x10000.
    const uint8_t small[4] = {7, 0, 0x20, 0}, large[4] = {30, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        t[0x2D + i] = bottomFirst ? small[i] : large[i];
        t[0x31 + i] = bottomFirst ? large[i] : small[i];
    }
    return t;
}

TEST(FlashIdentifier, TopBootRegionsInAddressOrder) {
    for (bool bottomFirst : {false, true}) {
        ScriptedChip chip(TopBootTable(bottomFirst));
        FlashIdentifier identifier(chip, 2, 20);
        const FlashIdentity identity = identifier.Run();
        EXPECT_TRUE(identity.qrySeen);
        EXPECT_EQ(identity.cfi.bootFlag, 3);
        EXPECT_EQ(identity.cfi.regionsReversed, bottomFirst);
        // Both listings must end in the same layout, large blocks first. If the table's order were
        // taken as it stands, the small blocks would land at the wrong end and erases would use
        // wrong block borders.
        EXPECT_EQ(FormatBlocks(identity.cfi.regions), "10000,31,2000,8");
        // No autoselect answer from this script: an AMD-style chip that takes no unlock cycles
        // is not trusted.
        EXPECT_FALSE(identity.cfiAnswered);
        EXPECT_TRUE(Has(identity.tableFindings, "did not take the unlock cycles"));
    }
}

// A table that contradicts itself is not taken as an answer.
TEST(FlashIdentifier, TableThatDoesNotHoldTogether) {
    struct Case {
        uint32_t offset;
        uint8_t value;
        const char* finding;
    };
    // Each row breaks one rule of a table that otherwise holds. With 29 at 0x2D the first region
    // has 30 blocks, so the regions add up to 0x1F0000 bytes and no longer cover the 0x200000 of
    // the device size.
    const Case cases[] = {{0x27, 40, "device size"}, {0x28, 9, "interface code"}, {0x2C, 0, "erase block regions"},
                          {0x2D, 29, "cover"}, {0x41, 'X', "PRI"}};
    for (const Case& c : cases) {
        // A new table for each case keeps an earlier case's fault from being the one that is
        // found.
        std::map<uint32_t, uint8_t> table = TopBootTable(false);
        table[c.offset] = c.value;
        ScriptedChip chip(table);
        FlashIdentifier identifier(chip, 2, 20);
        // Looked for by substring because the list also holds other findings: this script takes no
        // unlock cycles either, and that is reported on its own.
        EXPECT_TRUE(Has(identifier.Run().tableFindings, c.finding)) << c.finding;
    }
}

}  // namespace
