/*
 * Checks how Intel HEX and S-record text turns into addressed data records and back, with all
 * input built in memory. Most cases pass a string through Read to ReadRecordFile; the tests of the
 * note and of the endless input call ReadRecordFile directly, since they need its extra argument
 * or a stream of their own. A record comes back with its address, its bytes and the line it stood
 * on, and refusals name a line counted the same way. Malformed files and address edges are tables
 * that each feed one test body, so a new case there is a new row.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "datafile/RecordFile.h"
#include "datafile/RecordFormat.h"
#include "support/CaseName.h"

namespace {

// Leaves out the note argument, so a test that cares how a file without an end record was accepted
// has to call ReadRecordFile itself. Neither records nor error is cleared here; the callers pass
// fresh ones.
bool Read(const std::string& text, RecordFormat format, std::vector<DataRecord>& records, std::string& error) {
    std::istringstream in(text);
    return ReadRecordFile(in, format, records, error);
}

TEST(RecordFormat, ByExtensionIgnoringCase) {
    EXPECT_EQ(RecordFormatOf("a.hex"), RecordFormat::IntelHex);
    EXPECT_EQ(RecordFormatOf("dir.v2/A.IHEX"), RecordFormat::IntelHex);
    for (const char* name : {"x.srec", "x.S19", "x.s28", "x.s37", "x.Mot"})
        EXPECT_EQ(RecordFormatOf(name), RecordFormat::SRecord) << name;
    // Only what follows the last dot of the file's own name counts: the dot in dir.hex/file
    // belongs to the directory, x.hex.bin goes by bin, and a name that is nothing but .hex has no
    // extension.
    for (const char* name : {"x.bin", "hex", ".hex", "dir.hex/file", "x.hex.bin", "x."})
        EXPECT_EQ(RecordFormatOf(name), RecordFormat::Raw) << name;
    EXPECT_EQ(SRecordAddressBytesOf("a.s19"), 2);
    EXPECT_EQ(SRecordAddressBytesOf("a.S28"), 3);
    EXPECT_EQ(SRecordAddressBytesOf("a.s37"), 4);
    // The extension srec fixes no address width, so it gets the smallest, 2.
    EXPECT_EQ(SRecordAddressBytesOf("a.srec"), 2);
}

TEST(IntelHex, ReadsDataAtLinearAndSegmentAddresses) {
    const std::string text =
        ":0400100001020304E2\r\n"
        "\n"
        ":020000040001F9\n"       // upper 16 bits 0x0001
        ":03FFFE00AABBCCCF\n"     // runs on past the 64 KiB boundary
        ":020000021000EC\n"       // segment 0x1000: base 0x10000
        ":01002000558A\n"
        ":0400000500000000F7\n"   // start address: left aside
        ":00000001FF\n";
    std::vector<DataRecord> records;
    std::string error;
    ASSERT_TRUE(Read(text, RecordFormat::IntelHex, records, error)) << error;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].address, 0x10u);
    EXPECT_EQ(records[0].bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(records[0].line, 1);
    EXPECT_EQ(records[1].address, 0x1FFFEu);
    EXPECT_EQ(records[1].bytes, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(records[2].address, 0x10020u);
    // The empty second line is counted too, so the number matches what an editor shows.
    EXPECT_EQ(records[2].line, 6);
}

TEST(SRecord, ReadsTheThreeAddressWidths) {
    const std::string text =
        "S00600004844521B\n"
        "S1060010010203E3\n"
        "S206012345AABB2B\n"
        "s30801234567112233C1\n"
        "S5030003F9\n"
        "S9030000FC\n";
    std::vector<DataRecord> records;
    std::string error;
    ASSERT_TRUE(Read(text, RecordFormat::SRecord, records, error)) << error;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].address, 0x10u);
    EXPECT_EQ(records[0].bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(records[1].address, 0x12345u);
    EXPECT_EQ(records[2].address, 0x1234567u);
    EXPECT_EQ(records[2].bytes, (std::vector<uint8_t>{0x11, 0x22, 0x33}));
    EXPECT_EQ(records[2].line, 4);
}

struct BadCase {
    const char* name;
    RecordFormat format;
    std::string text;
    std::string error;
};

// GoogleTest finds this overload through the type's namespace and prints the case name; without it
// a failing parameter would be shown as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadRecordFile : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadRecordFile, IsRefusedNamingTheLine) {
    std::vector<DataRecord> records;
    std::string error;
    // What records holds after a refusal is not checked, so these tests give no promise about it.
    EXPECT_FALSE(Read(GetParam().text, GetParam().format, records, error));
    EXPECT_EQ(error, GetParam().error);
}

constexpr RecordFormat kHex = RecordFormat::IntelHex;
constexpr RecordFormat kSrec = RecordFormat::SRecord;

INSTANTIATE_TEST_SUITE_P(
    Lines, BadRecordFile,
    ::testing::Values(
        BadCase{"HexChecksum", kHex, ":0100000001FF\n:00000001FF\n",
                "line 1: checksum 0xFF is wrong, it should be 0xFE"},
        BadCase{"HexNoColon", kHex, "00000001FF\n", "line 1: not an Intel HEX record (it does not start with ':')"},
        BadCase{"HexNoEnd", kHex, ":0100000001FE\n", "line 2: the file ends without its end-of-file record (cut short?)"},
                BadCase{"HexBadDigit", kHex, ":01000000G1FE\n", "line 1: 'G' is no hex digit"},
        BadCase{"HexOddDigits", kHex, ":0100000001F\n", "line 1: an odd number of hex digits"},
        BadCase{"HexShortRecord", kHex, ":0200000001FD\n", "line 1: the record's length byte does not match its digits"},
        BadCase{"HexUnknownType", kHex, ":00000006FA\n", "line 1: unknown record type 0x06"},
        BadCase{"HexBadExtended", kHex, ":0100000400FB\n", "line 1: a record of type 0x04 holds 2 data bytes, not 1"},
        BadCase{"HexAfterEnd", kHex, ":00000001FF\n:0100000001FE\n", "line 2: data after the end-of-file record"},
        BadCase{"HexOverlap", kHex, ":0400000001020304F2\n:0200020011AA41\n:00000001FF\n",
                "line 2: its bytes overlap those of line 1"},
        BadCase{"SrecChecksum", kSrec, "S1060010010203E2\nS9030000FC\n",
                "line 1: checksum 0xE2 is wrong, it should be 0xE3"},
        BadCase{"SrecNotARecord", kSrec, "X1060010010203E2\n", "line 1: not an S-record (it does not start with S0 to S9)"},
        BadCase{"SrecCount", kSrec, "S1070010010203E2\n", "line 1: the record's count byte does not match its digits"},
        BadCase{"SrecReservedType", kSrec, "S4030000FC\n", "line 1: unknown record type S4"},
        BadCase{"SrecShortAddress", kSrec, "S3030000FC\n", "line 1: a record of type S3 needs a 4-byte address"},
        BadCase{"SrecNoEndLastLineCut", kSrec, "S1060010010203E3\nS1060013040506D7",
                "line 3: the file ends without its end record (S7, S8 or S9) (cut short?)"},
        BadCase{"SrecCountTooLarge", kSrec, "S1060010010203E3\nS5030002FA\nS9030000FC\n",
                "line 2: the count record S5 says 2 data records, the file has 1 before it"},
        BadCase{"SrecCountTooSmall", kSrec, "S1060010010203E3\nS1060013040506D7\nS5030001FB\n",
                "line 3: the count record S5 says 1 data records, the file has 2 before it"},
        BadCase{"SrecWideCountWrong", kSrec, "S1060010010203E3\nS604000000FB\n",
                "line 2: the count record S6 says 0 data records, the file has 1 before it"},
        BadCase{"SrecCountThenDataCut", kSrec, "S1060010010203E3\nS5030001FB\nS1060013040506D7",
                "line 4: the file ends without its end record (S7, S8 or S9) (cut short?)"},
        BadCase{"HexLineLongerThanAnyRecord", kHex, ":" + std::string(2000, '0') + "\n:00000001FF\n",
                "line 1: longer than 1024 characters, so no record"},
        BadCase{"SrecOverlapOutOfOrder", kSrec, "S1060012010203E1\nS1060011AABBCCB7\nS9030000FC\n",
                "line 2: its bytes overlap those of line 1"}),
    CaseName());

// A record built from the format's definition: Intel HEX sums every byte to zero, S-record's
// checksum is the ones' complement of the sum of count, address and data.
std::string HexRecord(std::vector<uint8_t> bytes) {
    // The caller gives length, offset (high byte first), type and data, and the checksum is added
    // here. For {2, 0, 0, 2, 0xF0, 0x00} the sum is 0xF4, so 0x0C is appended and the text is
    // :02000002F0000C. The length byte is taken as given, so it has to agree with the data.
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    // When the low byte of the sum is 0 the subtraction gives 0x100, and the cast brings it back
    // to the right checksum, 0.
    bytes.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    std::string text = ":";
    for (uint8_t b : bytes) text += "0123456789ABCDEF"[b >> 4], text += "0123456789ABCDEF"[b & 15];
    return text + "\n";
}

struct WrapCase {
    const char* name;
    std::vector<uint8_t> extended;  // the address record before the data
    std::vector<DataRecord> expected;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class HexAddressEdge : public ::testing::TestWithParam<WrapCase> {};

// Eight bytes at offset 0xFFFC: a segment address wraps to the start of its segment, a linear
// one runs on into the next 64 KiB and wraps only at 4 GiB.
TEST_P(HexAddressEdge, RecordPastTheOffsetsEnd) {
    const std::string text = HexRecord(GetParam().extended) +
                             HexRecord({8, 0xFF, 0xFC, 0, 1, 2, 3, 4, 5, 6, 7, 8}) + ":00000001FF\n";
    std::vector<DataRecord> records;
    std::string error;
    ASSERT_TRUE(Read(text, kHex, records, error)) << error << "\n" << text;
    // A record that wraps comes back as two, one for each unbroken run of addresses, so the count
    // shows whether it was split.
    ASSERT_EQ(records.size(), GetParam().expected.size()) << text;
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].address, GetParam().expected[i].address) << i;
        EXPECT_EQ(records[i].bytes, GetParam().expected[i].bytes) << i;
        EXPECT_EQ(records[i].line, 2);
    }
}

// Offset 0xFFFC leaves room for four bytes before the offset's end. With segment 0xF000 they lie
// at 0xFFFFC, and the other four return to the base 0xF0000. Segment 0xFFFF has base 0xFFFF0, so
// the first part reaches 0x10FFEC, above 1 MiB, without being cut to 20 bits. Linear 0x0001 goes
// from 0x1FFFC to 0x20003 in one record, while 0xFFFF passes 4 GiB and goes on at 0.
INSTANTIATE_TEST_SUITE_P(
    Wrap, HexAddressEdge,
    ::testing::Values(
        WrapCase{"SegmentF000", {2, 0, 0, 2, 0xF0, 0x00}, {{0xFFFFC, {1, 2, 3, 4}, 2}, {0xF0000, {5, 6, 7, 8}, 2}}},
        WrapCase{"SegmentFFFF", {2, 0, 0, 2, 0xFF, 0xFF}, {{0x10FFEC, {1, 2, 3, 4}, 2}, {0xFFFF0, {5, 6, 7, 8}, 2}}},
        WrapCase{"Linear0001", {2, 0, 0, 4, 0x00, 0x01}, {{0x1FFFC, {1, 2, 3, 4, 5, 6, 7, 8}, 2}}},
        WrapCase{"LinearFFFF", {2, 0, 0, 4, 0xFF, 0xFF}, {{0xFFFFFFFC, {1, 2, 3, 4}, 2}, {0, {5, 6, 7, 8}, 2}}}),
    CaseName());

// The later address record has to replace both the base and the wrapping rule. If the segment's
// rule stayed in force, the four bytes at offset 0xFFFE would be split in two; if its base stayed,
// the address would not be 0x1FFFE.
TEST(IntelHex, LinearRecordAfterASegmentOneRunsOn) {
    const std::string text = HexRecord({2, 0, 0, 2, 0xF0, 0x00}) + HexRecord({2, 0, 0, 4, 0x00, 0x01}) +
                             HexRecord({4, 0xFF, 0xFE, 0, 1, 2, 3, 4}) + ":00000001FF\n";
    std::vector<DataRecord> records;
    std::string error;
    ASSERT_TRUE(Read(text, kHex, records, error)) << error;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].address, 0x1FFFEu);
}

// Files that end without S7/S8/S9: complete with a matching count record (no note), taken with a
// note when their last line is whole and they have neither.
TEST(SRecord, CountRecordOrAWholeLastLineEndsTheFile) {
    const std::string note =
        "no end record (S7, S8 or S9) and no count record (S5, S6); read as complete, every record's checksum is "
        "right";
    // All six texts hold the same two data records, at 0x10 and 0x13, so the checks in the loop
    // serve every row and only the note differs.
    struct {
        const char* text;
        const char* note;
    } cases[] = {
        {"S00600004844521B\nS1060010010203E3\nS1060013040506D7\nS5030002FA\n", ""},
        {"S1060010010203E3\nS1060013040506D7\nS5030002FA", ""},  // the count's line without line end
        {"S1060010010203E3\nS1060013040506D7\nS604000002F9\n", ""},
        {"S1060010010203E3\nS1060013040506D7\nS5030002FA\nS9030000FC\n", ""},
        {"S1060010010203E3\nS1060013040506D7\n\n", note.c_str()},
        {"S1060010010203E3\nS5030001FB\nS1060013040506D7\n", note.c_str()},  // data after the count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        std::vector<DataRecord> records;
        // Starts with text in it, so that the rows expecting no note also prove that
        // ReadRecordFile clears what was there.
        std::string error, noted = "left over";
        ASSERT_TRUE(ReadRecordFile(in, kSrec, records, error, &noted)) << error;
        EXPECT_EQ(noted, c.note);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].address, 0x13u);
        EXPECT_EQ(records[1].bytes, (std::vector<uint8_t>{4, 5, 6}));
    }
}

// An input that never ends (a device read as a record file) stops at the first line longer than
// any record, after reading no more than that line.
TEST(RecordFile, EndlessLineStopsEarly) {
    // A stream source that never reports its end. The block holds only zero bytes and so no line
    // end, which makes the input a single line without limit.
    class Endless : public std::streambuf {
    public:
        size_t taken = 0;
    protected:
        // Called when the stream has used up the block. It offers the same block again and returns
        // its first character without consuming it, as underflow must; taken grows by a whole
        // block each time.
        int_type underflow() override {
            setg(block, block, block + sizeof block);
            taken += sizeof block;
            return traits_type::to_int_type(block[0]);
        }
    private:
        char block[256] = {};
    };
    for (RecordFormat format : {kHex, kSrec}) {
        Endless source;
        std::istream in(&source);
        std::vector<DataRecord> records;
        std::string error;
        EXPECT_FALSE(ReadRecordFile(in, format, records, error));
        EXPECT_EQ(error, "line 1: longer than 1024 characters, so no record");
        // Passing the limit of 1024 characters takes five blocks of 256, or 1280 bytes; 2048
        // leaves some room for buffering but still fails a reader that collects much more before
        // it checks.
        EXPECT_LE(source.taken, 2048u);
    }
}

TEST(RecordFile, RecordsWithinTheFlash) {
    // The records fill 0x10 to 0x11 and 0xFE to 0xFF, so the second ends on the last byte of a
    // 0x100 range.
    const std::vector<DataRecord> records = {{0x10, {1, 2}, 3}, {0xFE, {1, 2}, 7}};
    std::string error;
    EXPECT_TRUE(CheckRecordsWithin(records, 0, 0x100, "the flash", error));
    // The offset is added to each address before the check: with 1 the second record reaches
    // 0x100, one past the end, and with -0x11 the first one starts at -1. With -0x10 they fill 0
    // to 1 and 0xEE to 0xEF, which just fits a size of 0xF0.
    EXPECT_FALSE(CheckRecordsWithin(records, 1, 0x100, "the flash", error));
    EXPECT_EQ(error, "line 7: its bytes lie beyond the flash");
    EXPECT_FALSE(CheckRecordsWithin(records, -0x11, 0x100, "the flash", error));
    EXPECT_EQ(error, "line 3: its bytes lie beyond the flash");
    EXPECT_TRUE(CheckRecordsWithin(records, -0x10, 0xF0, "the flash", error));
}

TEST(RecordFile, WritesWhatItReadsBack) {
    // 300 is no multiple of 16, so the last record is a short one of 12 bytes.
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    // From 0xFFF8 the data crosses 64 KiB after eight bytes, so Intel HEX needs a new upper
    // address and S-records need more than the two address bytes asked for. The last row starts at
    // 0x1000000, which needs four bytes. The width passed in is thus a minimum that the writer has
    // to raise.
    struct {
        RecordFormat format;
        uint32_t address;
        int addressBytes;
    } cases[] = {{kHex, 0, 2}, {kHex, 0xFFF8, 2}, {kHex, 0x7FFFFF00, 2}, {kSrec, 0, 2},
                 {kSrec, 0xFFF8, 2}, {kSrec, 0x20, 3}, {kSrec, 0x20, 4}, {kSrec, 0x1000000, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string text = WriteRecordFile(c.format, data.data(), data.size(), c.address, c.addressBytes);
        std::vector<DataRecord> records;
        std::string error;
        ASSERT_TRUE(Read(text, c.format, records, error)) << error << "\n" << text;
        std::vector<uint8_t> back;
        // Each record has to start where the one before it ended, so a gap, an overlap or a change
        // of order fails here even if the joined bytes are right.
        uint64_t next = c.address;
        for (const DataRecord& r : records) {
            EXPECT_EQ(r.address, next);
            EXPECT_LE(r.bytes.size(), 16u);
            back.insert(back.end(), r.bytes.begin(), r.bytes.end());
            next += r.bytes.size();
        }
        EXPECT_EQ(back, data);
    }
}

TEST(RecordFile, ExactText) {
    const uint8_t data[] = {0x01, 0x02, 0x03};
    // 0x10000 doesn't fit the 16-bit offset, so a type 04 record comes first and the data record
    // restarts at offset 0.
    EXPECT_EQ(WriteRecordFile(kHex, data, 3, 0x10000), ":020000040001F9\n:03000000010203F7\n:00000001FF\n");
    EXPECT_EQ(WriteRecordFile(kSrec, data, 3, 0x10),
              "S00B0000627372666C6173689F\nS1060010010203E3\nS9030000FC\n");
    // With four address bytes the data record is S3 and the end record S7, whose own address has
    // the same width; the two-byte form above pairs S1 with S9. The count byte rises from 06 to 08
    // with the two extra address bytes, which moves the checksum from E3 to E1.
    EXPECT_EQ(WriteRecordFile(kSrec, data, 3, 0x10, 4),
              "S00B0000627372666C6173689F\nS30800000010010203E1\nS70500000000FA\n");
    // Empty data still gives a complete file, the end-of-file record alone.
    EXPECT_EQ(WriteRecordFile(kHex, data, 0, 0), ":00000001FF\n");
}

}  // namespace
