// The six commands through the built tool on the simulated demo board (16-bit flash of 2 MiB,
// data lines wired in a permuted order). Each test has its own scratch directory, FCD copy and
// flash image; the board must note no fault in any run unless the test provokes one.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/DemoBoard.h"

namespace {

#define REQUIRE_DEMO()                                                   \
    do {                                                                 \
        if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";     \
    } while (0)

std::string Range(long start, long end, long length) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Start From: %lu (0x%lX)\nEnd Before: %lu (0x%lX)\nTotal Byte: %lu (0x%lX)\n",
                  static_cast<unsigned long>(static_cast<uint32_t>(start)),
                  static_cast<unsigned long>(static_cast<uint32_t>(start)),
                  static_cast<unsigned long>(static_cast<uint32_t>(end)),
                  static_cast<unsigned long>(static_cast<uint32_t>(end)),
                  static_cast<unsigned long>(static_cast<uint32_t>(length)),
                  static_cast<unsigned long>(static_cast<uint32_t>(length)));
    return text;
}

// The tail of a failed run after the range report.
const std::string kStop = "*** STOP ***\n";
const std::string kSuccess = "\n>>> SUCCESS <<<\n";

// Data-file order to the order of the flash's data lines, as the demo wires them: flash data
// line j sits on the device port bit given by the demo's D<j> key, which puts flash line j on
// port bit j + 8 for j < 8 and j - 8 above, a byte swap. A partial last word is taken with 0xFF
// for its missing byte, so the result holds whole words.
std::vector<uint8_t> ToChipOrder(std::vector<uint8_t> data) {
    if (data.size() % 2 != 0) data.push_back(0xFF);
    std::vector<uint8_t> chip(data.size(), 0);
    for (size_t w = 0; w + 1 < data.size(); w += 2) {
        const unsigned word = data[w] | (data[w + 1] << 8);
        unsigned bus = 0;
        for (int j = 0; j < 16; ++j)
            if (word & (1u << (j < 8 ? j + 8 : j - 8))) bus |= 1u << j;
        chip[w] = static_cast<uint8_t>(bus);
        chip[w + 1] = static_cast<uint8_t>(bus >> 8);
    }
    return chip;
}

// The last run left the board's summary, and the board noted no fault.
#define EXPECT_CLEAN(board)                        \
    do {                                           \
        EXPECT_TRUE((board).LogWritten());         \
        EXPECT_EQ((board).Faults(), "");           \
    } while (0)

// ---------------------------------------------------------------------------------------------
// Write, verify, read back: the file comes back byte for byte, and the image holds the words in
// the order of the flash's own data lines.

struct RoundTripCase {
    const char* name;
    int start;
    size_t size;
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, WriteVerifyReadReturnsTheFile) {
    REQUIRE_DEMO();
    const RoundTripCase c = GetParam();
    DemoBoard board(std::string("roundtrip-") + c.name);
    const std::vector<uint8_t> data = PatternBytes(c.size, static_cast<unsigned>(c.size));
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));
    const std::string start = std::to_string(c.start);

    RunResult w = board.Run({"W", "-v", "-f", "in.bin", "-s", start});
    EXPECT_EQ(w.status, 0) << w.out;
    EXPECT_NE(w.out.find("\n[Write]\n"), std::string::npos);
    EXPECT_NE(w.out.find("\n[Verify]\n"), std::string::npos);
    EXPECT_CLEAN(board);

    RunResult v = board.Run({"v", "-f", "in.bin", "-s", start});
    EXPECT_EQ(v.status, 0) << v.out;
    const std::string verified = From(v.out, "Start From");
    const std::string head =
        Range(c.start, c.start + static_cast<long>(c.size), static_cast<long>(c.size)) +
        "\n[Verify]\n";
    EXPECT_EQ(verified.substr(0, head.size()), head);
    const std::string end = "OK  \n" + kSuccess;
    ASSERT_GE(verified.size(), end.size());
    EXPECT_EQ(verified.substr(verified.size() - end.size()), end);
    EXPECT_EQ(v.out.find("missed"), std::string::npos);

    RunResult r = board.Run({"R", "-f", "out.bin", "-s", start, "-l", std::to_string(c.size)});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(board.File("out.bin")), data);
    EXPECT_CLEAN(board);
    EXPECT_EQ(w.err + v.err + r.err, "");

    // The image: the words of the range in the chip's line order, a partial last word
    // included (its byte outside the range still erased, wherever the line order puts it), and
    // every byte outside those words erased.
    const std::vector<uint8_t> image = board.ImageBytes();
    ASSERT_EQ(image.size(), static_cast<size_t>(DemoBoard::kFlashSize));
    const std::vector<uint8_t> expected = ToChipOrder(data);
    const size_t wordsEnd = c.start + expected.size();
    const std::vector<uint8_t> chip(image.begin() + c.start,
                                    image.begin() + static_cast<long>(wordsEnd));
    EXPECT_EQ(chip, expected);
    std::vector<uint8_t> padded = data;
    padded.resize(expected.size(), 0xFF);
    EXPECT_NE(chip, padded) << "the demo's data lines are permuted";
    for (int i = 0; i < c.start; ++i) ASSERT_EQ(image[static_cast<size_t>(i)], 0xFF);
    for (size_t i = wordsEnd; i < image.size(); ++i) ASSERT_EQ(image[i], 0xFF) << i;
}

INSTANTIATE_TEST_SUITE_P(Ranges, RoundTrip,
                         testing::Values(RoundTripCase{"small", 0, 16},
                                         RoundTripCase{"progress", 0x10000, 1024},
                                         RoundTripCase{"oddlength", 0x2000, 7},
                                         RoundTripCase{"oneByte", 0, 1},
                                         RoundTripCase{"flashEnd", DemoBoard::kFlashSize - 64, 64},
                                         RoundTripCase{"oddAtFlashEnd", DemoBoard::kFlashSize - 64, 63}),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// A range that ends inside a word: the last word is programmed in the chip's line order, its
// byte outside the range keeps what it held, and V and R take exactly the range's bytes.

TEST(PartialLastWord, NeighbourByteKeptAndVerifyAndReadTakeTheRangeOnly) {
    REQUIRE_DEMO();
    DemoBoard board("partial-word");
    // Word 0x1802 (bytes 0x3004 and 0x3005) gets its second byte first.
    const uint8_t neighbour = 0x3C;
    ASSERT_TRUE(WriteBytes(board.File("word.bin"), {0xFF, neighbour}));
    ASSERT_EQ(board.Run({"W", "-f", "word.bin", "-s", "12292"}).status, 0);
    ASSERT_EQ(board.Run({"R", "-f", "word-back.bin", "-s", "12292", "-l", "2"}).status, 0);
    ASSERT_EQ(ReadBytes(board.File("word-back.bin")), (std::vector<uint8_t>{0xFF, neighbour}));

    // Five bytes just before the neighbour: the last one shares its word.
    std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78, 0xA5};
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));
    RunResult w = board.Run({"W", "-v", "-f", "in.bin", "-s", "12288"});
    EXPECT_EQ(w.status, 0) << w.out;
    EXPECT_EQ(w.out.find("missed"), std::string::npos) << w.out;
    EXPECT_NE(w.out.find(Range(0x3000, 0x3005, 5)), std::string::npos);
    EXPECT_CLEAN(board);

    std::vector<uint8_t> withNeighbour = data;
    withNeighbour.push_back(neighbour);
    const std::vector<uint8_t> image = board.ImageBytes();
    ASSERT_EQ(image.size(), static_cast<size_t>(DemoBoard::kFlashSize));
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x3000, image.begin() + 0x3006),
              ToChipOrder(withNeighbour));

    // R of the odd range returns its bytes only; of the whole words, the neighbour as well.
    struct ReadCase {
        const char* length;
        std::vector<uint8_t> expected;
    } reads[] = {{"5", data}, {"6", withNeighbour}, {"1", {0x12}}};
    for (const ReadCase& r : reads) {
        RunResult run = board.Run({"R", "-v", "-f", "out.bin", "-s", "12288", "-l", r.length});
        EXPECT_EQ(run.status, 0) << r.length << run.out;
        EXPECT_EQ(ReadBytes(board.File("out.bin")), r.expected) << r.length;
        EXPECT_EQ(run.out.find("missed"), std::string::npos) << run.out;
    }
    const std::vector<uint8_t> fifth = {0xA5};
    ASSERT_TRUE(WriteBytes(board.File("fifth.bin"), fifth));
    RunResult alone = board.Run({"V", "-f", "fifth.bin", "-s", "12292"});
    EXPECT_EQ(alone.status, 0) << alone.out;

    // V passes on the written flash and fails on a changed last byte, with one mismatch line:
    // the demo's byte swap puts file byte 0 of a word on the flash's upper data byte.
    RunResult v = board.Run({"V", "-f", "in.bin", "-s", "12288"});
    EXPECT_EQ(v.status, 0) << v.out;
    data[4] = 0xA4;
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));
    RunResult bad = board.Run({"V", "-f", "in.bin", "-s", "12288"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(From(bad.out, "Start From"),
              Range(0x3000, 0x3005, 5) +
                  "\n[Verify]\nVerify missed at 6146 (0x1802) + 1 Original:0xA4 JTAG:0xA5\n"
                  "OK  \nJTAG Flash verify failure !\n" + kStop);
    EXPECT_CLEAN(board);
}

// ---------------------------------------------------------------------------------------------
// Commands and their outputs.

TEST(Commands, ReadWithoutLengthReads256Bytes) {
    REQUIRE_DEMO();
    DemoBoard board("read256");
    RunResult r = board.Run({"r", "-f", "out.bin", "-s", "512"});
    EXPECT_EQ(r.status, 0) << r.out;
    // words 256 to 383: progress at word 320 only
    EXPECT_EQ(From(r.out, "Start From"),
              Range(512, 768, 256) + "\n[Read]\n 50%\b\b\b\bOK  \n" + kSuccess);
    EXPECT_EQ(ReadBytes(board.File("out.bin")), std::vector<uint8_t>(256, 0xFF));
    EXPECT_CLEAN(board);
}

TEST(Commands, EraseWithVerifyBlankChecksAndAutoWithVerifyVerifies) {
    REQUIRE_DEMO();
    DemoBoard board("erase-auto");
    const std::vector<uint8_t> data = PatternBytes(300, 5);
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));

    // A: erase, write, verify; no blank check.
    RunResult a = board.Run({"A", "-v", "-f", "in.bin", "-s", "16384"});
    EXPECT_EQ(a.status, 0) << a.out;
    const std::string tail = From(a.out, "Start From");
    EXPECT_EQ(tail.substr(0, tail.find("\n[Write]")),
              Range(16384, 16684, 300) + "\n[Erase]\nOK\n");
    EXPECT_NE(a.out.find("\n[Verify]\n"), std::string::npos);
    EXPECT_EQ(a.out.find("[Blank]"), std::string::npos);
    EXPECT_CLEAN(board);
    RunResult v = board.Run({"V", "-f", "in.bin", "-s", "16384"});
    EXPECT_EQ(v.status, 0) << v.out;

    // E -v over the written block: erased and blank-checked.
    RunResult e = board.Run({"E", "-v", "-s", "16384", "-l", "8192"});
    EXPECT_EQ(e.status, 0) << e.out;
    EXPECT_EQ(From(e.out, "Start From"), Range(16384, 24576, 8192) +
                                             "\n[Erase]\nOK\n\n[Blank]\n" +
                                             From(e.out, "\n[Blank]\n").substr(9));
    EXPECT_NE(e.out.find("OK  \n" + kSuccess), std::string::npos);
    EXPECT_CLEAN(board);
    const std::vector<uint8_t> image = board.ImageBytes();
    for (size_t i = 16384; i < 16684; ++i) ASSERT_EQ(image[i], 0xFF);

    // The data is gone: V now fails.
    RunResult again = board.Run({"V", "-f", "in.bin", "-s", "16384"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.out.find("JTAG Flash verify failure !\n" + kStop), std::string::npos);
}

// A blank check that fails names the first byte that is not erased: its byte address and value
// as they travel on the flash's data lines.
TEST(Commands, FailedBlankCheckNamesTheFirstByteNotErased) {
    REQUIRE_DEMO();
    const std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78};
    const uint8_t chipFirst = ToChipOrder(data)[0];
    struct Case {
        const char* why;
        const char* section;
        const char* key;
        const char* value;
        long address;
        unsigned byte;
    };
    const Case cases[] = {
        // The last erase cycle is no erase command: the chip goes back to its array and the
        // words written at 16390 stay.
        {"erase not taken", "Flash", "EraseCmd", "555,AA,2AA,55,555,80,555,AA,2AA,55,0,F0", 16390, chipFirst},
        // Flash line D11 held low: the upper byte of every word reads 0xF7.
        {"stuck line", "Simulator", "StuckLine", "D11,0", 16385, 0xF7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DemoBoard board("blank-named");
        ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));
        ASSERT_EQ(board.Run({"W", "-f", "in.bin", "-s", "16390"}).status, 0);
        board.Set(c.section, c.key, c.value);
        const RunResult e = board.Run({"E", "-v", "-s", "16384", "-l", "8192"});
        EXPECT_EQ(e.status, 1) << e.out;
        char named[96];
        std::snprintf(named, sizeof named, "Not erased at %ld (0x%lX): 0x%02X\n", c.address,
                      static_cast<unsigned long>(c.address), c.byte);
        EXPECT_EQ(From(e.out, "\n[Blank]\n"), std::string("\n[Blank]\n") + named +
                                                     "JTAG Flash blank failure !\n" + kStop);
    }
}

TEST(Commands, VerifyReportsEachDifferingByte) {
    REQUIRE_DEMO();
    DemoBoard board("verify-missed");
    std::vector<uint8_t> data = PatternBytes(64, 9);
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));
    ASSERT_EQ(board.Run({"W", "-f", "in.bin", "-s", "256"}).status, 0);

    // Change byte 11 (word 128 + 5) and byte 40 (word 128 + 20). The comparison is made on the
    // flash's data lines, where the demo's byte swap puts file byte 1 of a word in position 0.
    const uint8_t old11 = data[11];
    const uint8_t old40 = data[40];
    data[11] ^= 0x81;
    data[40] = 0x00;
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));
    RunResult v = board.Run({"V", "-v", "-f", "in.bin", "-s", "256"});
    EXPECT_EQ(v.status, 1);
    char lines[256];
    std::snprintf(lines, sizeof lines,
                  "Verify missed at 133 (0x85) + 0 Original:0x%X JTAG:0x%X\n"
                  "Verify missed at 148 (0x94) + 1 Original:0x0 JTAG:0x%X\n",
                  data[11], old11, old40);
    EXPECT_EQ(From(v.out, "Start From"), Range(256, 320, 64) + "\n[Verify]\n" + lines +
                                             "OK  \nJTAG Flash verify failure !\n" + kStop);
    EXPECT_CLEAN(board);
}

// A badly mismatched range names its first 64 differing bytes and counts the rest, in V and in
// the verify of W -v; -d names them all. Status and final lines are those of any failed verify.
TEST(Commands, BadlyMismatchedVerifyCountsTheBytesAfterTheFirst64) {
    REQUIRE_DEMO();
    DemoBoard board("verify-many");
    const auto missedLines = [](const std::string& out) {
        size_t count = 0;
        for (size_t at = out.find("Verify missed at "); at != std::string::npos;
             at = out.find("Verify missed at ", at + 1))
            ++count;
        return count;
    };
    const std::string failed = "OK  \nJTAG Flash verify failure !\n" + kStop;
    // Erased flash, a file of zeros: every byte differs.
    ASSERT_TRUE(WriteBytes(board.File("zeros.bin"), std::vector<uint8_t>(65536, 0x00)));
    RunResult v = board.Run({"V", "-f", "zeros.bin"});
    EXPECT_EQ(v.status, 1);
    EXPECT_EQ(missedLines(v.out), 64u);
    // The named ones are the first in the walk; the progress goes on between the lines.
    const std::string last = "Verify missed at 31 (0x1F) + 1 Original:0x0 JTAG:0xFF\n";
    EXPECT_EQ(v.out.substr(v.out.rfind("Verify missed at "), last.size()), last);
    const std::string counted = "... and 65,472 more bytes differ\n" + failed;
    EXPECT_EQ(v.out.substr(v.out.size() - counted.size()), counted);
    RunResult all = board.Run({"V", "-d", "-f", "zeros.bin"});
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(missedLines(all.out), 65536u);
    EXPECT_EQ(all.out.find("more bytes differ"), std::string::npos);
    EXPECT_EQ(all.out.substr(all.out.size() - failed.size()), failed);

    // W -v of 0xA5 over words already programmed to zero: no bit can come back to one.
    ASSERT_TRUE(WriteBytes(board.File("zeros4k.bin"), std::vector<uint8_t>(4096, 0x00)));
    ASSERT_EQ(board.Run({"W", "-f", "zeros4k.bin", "-s", "0x10000"}).status, 0);
    ASSERT_TRUE(WriteBytes(board.File("a5.bin"), std::vector<uint8_t>(4096, 0xA5)));
    RunResult w = board.Run({"W", "-v", "-f", "a5.bin", "-s", "0x10000"});
    EXPECT_EQ(w.status, 1);
    EXPECT_EQ(missedLines(w.out), 64u);
    const std::string counted4k = "... and 4,032 more bytes differ\n" + failed;
    EXPECT_EQ(w.out.substr(w.out.size() - counted4k.size()), counted4k);
}

TEST(Commands, WriteLongerThanTheFileFailsBeforeTheFlashIsTouched) {
    REQUIRE_DEMO();
    DemoBoard board("write-short-file");
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), PatternBytes(100, 1)));
    for (const char* command : {"W", "A"}) {
        RunResult w = board.Run({command, "-f", "in.bin", "-l", "200"});
        EXPECT_EQ(w.status, 1);
        EXPECT_EQ(From(w.out, "Start From"),
                  Range(0, 200, 200) + "File read failure ! - in.bin: it ends after 100 of 200 bytes\n" + kStop)
            << command;
        EXPECT_CLEAN(board);
        EXPECT_FALSE(std::filesystem::exists(board.Image()) &&
                     board.ImageBytes() != std::vector<uint8_t>(DemoBoard::kFlashSize, 0xFF));
    }
}

TEST(Commands, AutoReadsTheFileBeforeItErases) {
    REQUIRE_DEMO();
    DemoBoard board("auto-short-file");
    const std::vector<uint8_t> data = PatternBytes(32, 2);
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));
    ASSERT_EQ(board.Run({"W", "-f", "in.bin"}).status, 0);
    const std::vector<uint8_t> before = board.ImageBytes();
    RunResult a = board.Run({"A", "-f", "in.bin", "-l", "64"});
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(From(a.out, "Start From"), Range(0, 64, 64) + "File read failure ! - in.bin: it ends after 32 of 64 bytes\n" + kStop);
    EXPECT_EQ(board.ImageBytes(), before) << "nothing erased";
    EXPECT_CLEAN(board);
}

TEST(Commands, EmptyDataFileWritesNothingAndSucceeds) {
    REQUIRE_DEMO();
    DemoBoard board("empty-file");
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), {}));
    for (const char* command : {"W", "V", "A"}) {
        RunResult w = board.Run({command, "-v", "-f", "in.bin", "-s", "4096"});
        EXPECT_EQ(w.status, 0) << command << w.out;
        EXPECT_NE(w.out.find(Range(4096, 4096, 0)), std::string::npos);
        EXPECT_CLEAN(board);
    }
    RunResult r = board.Run({"R", "-f", "out.bin", "-l", "0"});
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(std::filesystem::exists(board.File("out.bin")));
    EXPECT_EQ(std::filesystem::file_size(board.File("out.bin")), 0u);
    EXPECT_CLEAN(board);
}

// ---------------------------------------------------------------------------------------------
// Range errors, exactly as printed, and the exit statuses.

struct RangeErrorCase {
    std::vector<std::string> args;
    std::string tail;  // from the range report on
    int status;
};

TEST(Commands, RangeErrorsAndExitStatuses) {
    REQUIRE_DEMO();
    DemoBoard board("ranges");
    const int size = DemoBoard::kFlashSize;
    const RangeErrorCase cases[] = {
        {{"R", "-f", "o.bin", "-s", std::to_string(size)},
         Range(size, size + 256, 256) + "\n[Read]\nBegin Address TOO Large !\n"
                                        "JTAG Flash read failure !\n" + kStop,
         1},
        {{"R", "-f", "o.bin", "-s", std::to_string(size - 16), "-l", "17"},
         Range(size - 16, size + 1, 17) + "\n[Read]\nEnd Address TOO Large !\n"
                                          "JTAG Flash read failure !\n" + kStop,
         1},
        {{"R", "-f", "o.bin", "-s", std::to_string(size - 16), "-l", "16"},
         Range(size - 16, size, 16) + "\n[Read]\nOK  \n" + kSuccess, 0},
        {{"E", "-l", "-5"},
         Range(0, -5, -5) + "\n[Erase]\nWrong Address !\nJTAG Flash erase failure !\n" + kStop, 1},
        {{"E", "-s", "-4096", "-l", "8192"},
         Range(-4096, 4096, 8192) + "\n[Erase]\nWrong Address !\nJTAG Flash erase failure !\n" +
             kStop,
         1},
        {{"R", "-f", "o.bin", "-s", "3", "-l", "4"},
         Range(3, 7, 4) + "\n[Read]\nAddress Not Aligned !\nJTAG Flash read failure !\n" + kStop,
         1},
        {{"R", "-f", "o.bin", "-l", "-7"},
         Range(0, -7, -7) + "Memory allocate failure !\n" + kStop, 1},
        {{"V", "-f", "missing.bin"}, "File open failure ! - missing.bin: No such file or directory\n" + kStop, 1},
        {{"X"}, "Unknown command !\n" + kStop, 255},
        {{"T"}, kSuccess, 0},
    };
    for (const RangeErrorCase& c : cases) {
        RunResult r = board.Run(c.args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(r.status, c.status);
        const std::string marker = c.tail.rfind("Start From", 0) == 0 ? "Start From"
                                   : c.tail == kSuccess                ? kSuccess
                                                                       : c.tail.substr(0, 8);
        EXPECT_EQ(From(r.out, marker), c.tail);
        EXPECT_EQ(r.err, "");
        EXPECT_CLEAN(board);
    }
}

TEST(Commands, TestCommandChecksTheIdCode) {
    REQUIRE_DEMO();
    DemoBoard board("idcode");
    RunResult ok = board.Run({"t"});
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_NE(ok.out.find("ID Code Correct"), std::string::npos);
    EXPECT_CLEAN(board);
    EXPECT_EQ(ok.out.find("Start From"), std::string::npos);

    board.Set("Simulator", "IdCode", "0x12345679");
    RunResult bad = board.Run({"T"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("ID CODE ERROR (0x12345679) Should Be 0x"), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find(kStop), std::string::npos);
    // Every other command stops at the same check.
    RunResult read = board.Run({"R", "-f", "o.bin"});
    EXPECT_EQ(read.status, 1);
    EXPECT_EQ(read.out.find("Start From"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// An erase delay shorter than the chip's erase time: the chip is still busy when the data
// comes, so the verify must fail rather than report success.

TEST(Commands, EraseDelayShorterThanEraseTimeMakesVerifyFail) {
    REQUIRE_DEMO();
    DemoBoard board("short-erase-delay");
    board.Set("Flash", "EraseDelay", "1");
    board.Set("Simulator", "EraseTime", "500");
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), PatternBytes(64, 4)));
    RunResult a = board.Run({"A", "-v", "-f", "in.bin"});
    EXPECT_EQ(a.status, 1);
    EXPECT_NE(a.out.find("Verify missed at 0 (0x0)"), std::string::npos);
    EXPECT_NE(a.out.find("JTAG Flash verify failure !\n" + kStop), std::string::npos);
    EXPECT_EQ(a.out.find(kSuccess), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The data file of R: replaced only after a successful read.

TEST(Commands, FailedReadLeavesTheExistingFileAndNoTemporaryFile) {
    REQUIRE_DEMO();
    DemoBoard board("read-keeps-file");
    const std::vector<uint8_t> old = PatternBytes(40, 8);
    ASSERT_TRUE(WriteBytes(board.File("keep.bin"), old));
    const std::vector<std::string> before = board.Entries();

    const std::vector<std::vector<std::string>> failing = {
        {"R", "-f", "keep.bin", "-s", "3"},                    // refused range
        {"R", "-f", "keep.bin", "-l", "-3"},                   // no buffer
        {"R", "-f", "keep.bin", "-s", std::to_string(DemoBoard::kFlashSize)},
    };
    for (const auto& args : failing) {
        RunResult r = board.Run(args);
        EXPECT_EQ(r.status, 1) << args[3];
        EXPECT_EQ(ReadBytes(board.File("keep.bin")), old);
        EXPECT_CLEAN(board);
        std::vector<std::string> after = board.Entries();
        std::erase_if(after, [](const std::string& n) {
            return n == "flash.bin" || n == "board.log" || n.rfind("bsdl", 0) == 0;
        });
        std::vector<std::string> expected = before;
        std::erase_if(expected, [](const std::string& n) { return n == "flash.bin"; });
        EXPECT_EQ(after, expected);
    }

    // Where the file cannot be created, R fails at the file as before.
    RunResult unwritable = board.Run({"R", "-f", board.File("no-such-dir/out.bin")});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(From(unwritable.out, "Start From"),
              Range(0, 256, 256) + "File open failure ! - " + board.File("no-such-dir/out.bin") +
                  ": No such file or directory\n" + kStop);

    // A successful read replaces the file.
    RunResult ok = board.Run({"R", "-f", "keep.bin", "-l", "8"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ReadBytes(board.File("keep.bin")), std::vector<uint8_t>(8, 0xFF));
}

// ---------------------------------------------------------------------------------------------
// Data files too large for a 32-bit signed length are refused, not cut to a wrapped length.

TEST(Commands, DataFileOf2GiBOrMoreIsRefused) {
    REQUIRE_DEMO();
    DemoBoard board("huge-file");
    const uintmax_t sizes[] = {uintmax_t{1} << 31, (uintmax_t{1} << 32) + 16};
    for (uintmax_t size : sizes) {
        const std::string path = board.File("huge.bin");
        WriteBytes(path, {});
        std::error_code error;
        std::filesystem::resize_file(path, size, error);  // sparse: no disk space used
        if (error) GTEST_SKIP() << "no sparse files here";
        for (const char* command : {"W", "V", "A"}) {
            RunResult r = board.Run({command, "-f", "huge.bin"});
            EXPECT_EQ(r.status, 1) << command << " " << size;
            EXPECT_EQ(From(r.out, "File too large"), "File too large !\n" + kStop);
            EXPECT_EQ(r.out.find("Start From"), std::string::npos);
            EXPECT_CLEAN(board);
        }
        std::filesystem::remove(path);
    }
}

}  // namespace
