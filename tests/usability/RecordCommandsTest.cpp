// Intel HEX and S-record data files through the built tool on the simulated demo board.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/RecordFile.h"
#include "support/CaseName.h"
#include "support/DemoBoard.h"

namespace {

// GTEST_SKIP returns from the function it stands in, so the macro must be expanded in the test
// body itself: in a helper it would leave only the helper and the test would run on. The do/while
// makes it one statement that takes a semicolon.
#define REQUIRE_DEMO()                                               \
    do {                                                             \
        if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board"; \
    } while (0)

const std::string kSuccess = "\n>>> SUCCESS <<<\n";

// The width is the number of address bytes in an S-record: the cases below pair 2 with .s19, 3
// with .S28 and 4 with .s37.
std::string RecordText(RecordFormat format, const std::vector<uint8_t>& data, uint32_t address, int width = 2) {
    return WriteRecordFile(format, data.data(), data.size(), address, width);
}

// W then R into a file of the same kind gives the source's text back, for each kind and name.
TEST(RecordCommands, WriteThenReadGivesTheSourceRecordsBack) {
    REQUIRE_DEMO();
    const std::vector<uint8_t> data = PatternBytes(300, 5);
    // The addresses probe the record formats. 300 bytes from 0x1FFC0 end at 0x200EC, so image.hex
    // crosses the 64 KiB line at 0x20000, which a 16-bit record address cannot pass alone.
    // image.s37 asks for four address bytes though 0x40 fits in one, and image.mot starts too high
    // for its width of 2.
    struct {
        const char* name;
        RecordFormat format;
        int width;
        uint32_t address;
    } cases[] = {{"image.hex", RecordFormat::IntelHex, 2, 0x1FFC0},
                 {"image.IHEX", RecordFormat::IntelHex, 2, 0x100},
                 {"image.srec", RecordFormat::SRecord, 2, 0x100},
                 {"image.s19", RecordFormat::SRecord, 2, 0x2000},
                 {"image.S28", RecordFormat::SRecord, 3, 0x10002},
                 {"image.s37", RecordFormat::SRecord, 4, 0x40},
                 {"image.mot", RecordFormat::SRecord, 2, 0x1FFE00}};
    // One board serves all the cases, so flash contents carry over from one to the next.
    // image.IHEX and image.srec both land at 0x100, which works because A erases the touched
    // blocks first.
    DemoBoard board("records-roundtrip");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = RecordText(c.format, data, c.address, c.width);
        ASSERT_TRUE(WriteTextFile(board.File(c.name), source));
        const RunResult write = board.Run({"A", "-v", "-f", c.name});
        ASSERT_EQ(write.status, 0) << write.out;
        // The prefix leaves the extension alone, since the file name is all that tells R which
        // kind of records to write.
        const std::string back = std::string("back-") + c.name;
        const RunResult read = board.Run({"R", "-f", back, "-s", std::to_string(c.address), "-l", "300"});
        ASSERT_EQ(read.status, 0) << read.out;
        // Comparing text rather than decoded bytes also pins record length, address width and the
        // closing record.
        EXPECT_EQ(ReadTextFile(board.File(back)), source);
        const RunResult verify = board.Run({"V", "-f", c.name});
        EXPECT_EQ(verify.status, 0) << verify.out;
        EXPECT_EQ(board.Faults(), "");
    }
}

// Gaps stay as they are: W and V skip them, A erases only the blocks the records touch; -s moves
// every record.
TEST(RecordCommands, GapsAreLeftAsTheyAre) {
    REQUIRE_DEMO();
    DemoBoard board("records-gaps");
    // The first 32 KiB (four 8 KiB blocks) hold a pattern.
    const std::vector<uint8_t> pattern = PatternBytes(0x8000, 9);
    ASSERT_TRUE(WriteBytes(board.File("pattern.bin"), pattern));
    ASSERT_EQ(board.Run({"A", "-f", "pattern.bin"}).status, 0);
    // Two records in the third block, one starting at an odd address, 0x20 bytes apart.
    const std::string text = ":0300010011223396\n:02002400AABB75\n:00000001FF\n";
    ASSERT_TRUE(WriteTextFile(board.File("two.hex"), text));
    const RunResult run = board.Run({"A", "-v", "-f", "two.hex", "-s", "0x4000"});
    ASSERT_EQ(run.status, 0) << run.out;
    // The range spans the gap: 0x4026 - 0x4001 is 37 bytes, though the two records carry only 5.
    EXPECT_NE(run.out.find("Start From: 16385 (0x4001)\nEnd Before: 16422 (0x4026)\nTotal Byte: 37 (0x25)\n"),
              std::string::npos)
        << run.out;
    ASSERT_EQ(board.Run({"R", "-f", "back.bin", "-l", "0x8000"}).status, 0);
    std::vector<uint8_t> expected = pattern;
    // Only 0x4000 to 0x5FFF is expected to read 0xFF; the pattern in the three other blocks must
    // survive.
    std::fill(expected.begin() + 0x4000, expected.begin() + 0x6000, uint8_t{0xFF});  // erased block
    expected[0x4001] = 0x11;
    expected[0x4002] = 0x22;
    expected[0x4003] = 0x33;
    expected[0x4024] = 0xAA;
    expected[0x4025] = 0xBB;
    EXPECT_EQ(ReadBytes(board.File("back.bin")), expected);
    // W of one byte of a word leaves the word's other byte as it is.
    ASSERT_TRUE(WriteTextFile(board.File("one.hex"), ":0100000001FE\n:00000001FF\n"));
    // W does not erase, so this relies on 0x4000 still being 0xFF from the A above. Its neighbour
    // 0x4001 already holds 0x11.
    ASSERT_EQ(board.Run({"W", "-f", "one.hex", "-s", "0x4000"}).status, 0);
    // Still matches although 0x4000 has changed, because no record of two.hex covers that byte.
    ASSERT_EQ(board.Run({"V", "-f", "two.hex", "-s", "0x4000"}).status, 0);
    ASSERT_EQ(board.Run({"R", "-f", "back.bin", "-l", "0x8000"}).status, 0);
    expected[0x4000] = 0x01;
    EXPECT_EQ(ReadBytes(board.File("back.bin")), expected);
    EXPECT_EQ(board.Faults(), "");
}

// The extra arguments follow the file name on the command line; the message is what must appear
// between the ID code line and the STOP line.
struct RefusalCase {
    const char* name;
    std::string text;
    std::vector<std::string> extra;
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace;
// otherwise failures show a raw byte dump.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RecordRefusal : public ::testing::TestWithParam<RefusalCase> {};

// A bad record file stops the command before the flash is touched.
TEST_P(RecordRefusal, StopsBeforeTheFlash) {
    REQUIRE_DEMO();
    const RefusalCase& c = GetParam();
    DemoBoard board("records-refused");
    ASSERT_TRUE(WriteTextFile(board.File("bad.hex"), c.text));
    // A is used because it erases first, so a file checked too late would already have cost flash
    // contents.
    std::vector<std::string> args = {"A", "-f", "bad.hex"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult run = board.Run(args);
    EXPECT_EQ(run.status, 1);
    // Matching through to the end proves nothing is printed after the STOP line.
    EXPECT_EQ(From(run.out, "ID Code Correct"),
              "ID Code Correct 0x1B6011AB\n\r\a" + c.message + "*** STOP ***\n");
    EXPECT_EQ(run.out.find("[Erase]"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Hex, RecordRefusal,
    ::testing::Values(
        RefusalCase{"BadChecksum", ":0100000001FE\n:0100010002FE\n:00000001FF\n", {},
                    "File read failure ! - bad.hex: line 2: checksum 0xFE is wrong, it should be 0xFC\n"},
        RefusalCase{"Overlap", ":020000000102FB\n:0100010002FC\n:00000001FF\n", {},
                    "File read failure ! - bad.hex: line 2: its bytes overlap those of line 1\n"},
        RefusalCase{"BeyondTheFlash", ":020000040020DA\n:0100000001FE\n:00000001FF\n", {},
                    "File read failure ! - bad.hex: line 2: its bytes lie beyond the flash\n"},
        RefusalCase{"MovedBeyondTheFlash", ":0100000001FE\n:00000001FF\n", {"-s", "0x200000"},
                    "File read failure ! - bad.hex: line 1: its bytes lie beyond the flash\n"},
        RefusalCase{"OutsideTheLength", ":0100100001EE\n:00000001FF\n", {"-l", "16"},
                    "File read failure ! - bad.hex: line 1: its bytes lie beyond the range\n"},
        RefusalCase{"CutShort", ":0100000001FE\n", {},
                    "File read failure ! - bad.hex: line 2: the file ends without its end-of-file record "
                    "(cut short?)\n"},
        RefusalCase{"NoData", ":00000001FF\n", {}, "File read failure ! - bad.hex: no data records\n"}),
    CaseName());

}  // namespace
