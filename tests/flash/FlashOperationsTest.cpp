// The flash operations against a small in-process board: what reaches the flash bus, what comes
// back into the caller's buffer, the range checks, the scan counts and the closing of the cable.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/Console.h"
#include "cable/BitBangCable.h"
#include "support/FakeBoard.h"
#include "app/RunOptions.h"
#include "setup/FlashProgrammer.h"
#include "support/CaseName.h"

namespace {

constexpr uint8_t kGuard = 0xA5;

struct Rig {
    std::unique_ptr<FlashProgrammer> programmer = std::make_unique<FlashProgrammer>();
    FakeBoard* board = nullptr;

    Rig(int dataWidth, int addrWidth) {
        testing::internal::CaptureStdout();
        const int assigned = FakeBoard::Attach(*programmer, board, dataWidth, addrWidth);
        Output();
        EXPECT_EQ(assigned, 0);
    }
    FlashProgrammer& p() { return *programmer; }
    // Stops capturing and returns what was printed since the last call.
    static std::string Output() {
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
    static void Capture() { testing::internal::CaptureStdout(); }
};

std::vector<uint8_t> Pattern(int length, int seed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + seed);
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Write then read back: exactly the range's bytes change and come back, for whole, partial and
// sub-word ranges; nothing beyond the caller's buffer is touched.

struct RoundTripCase {
    int dataWidth;
    int start;
    int length;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << "dataWidth " << c.dataWidth << " start " << c.start << " length " << c.length;
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, WriteReadVerifyTouchExactlyTheRange) {
    const RoundTripCase c = GetParam();
    Rig rig(c.dataWidth, 10);
    // The flash holds an old pattern; programming only clears bits, so bytes outside the
    // range must keep it.
    const std::vector<uint8_t> before = Pattern(static_cast<int>(rig.board->memory.size()), 3);
    rig.board->memory = before;
    const std::vector<uint8_t> data = Pattern(c.length, 11);
    std::vector<uint8_t> expected = before;
    for (int i = 0; i < c.length; ++i)
        expected[static_cast<size_t>(c.start + i)] &= data[static_cast<size_t>(i)];

    Rig::Capture();
    ASSERT_EQ(rig.p().operations.WriteFlash(data.data(), c.start, c.length), 0);
    std::string out = Rig::Output();
    EXPECT_EQ(out.substr(0, 9), "\n[Write]\n");
    EXPECT_EQ(out.substr(out.size() - 5), "OK  \n");
    EXPECT_EQ(rig.board->memory, expected);

    // Read into a buffer with guard bytes around it.
    std::vector<uint8_t> buffer(static_cast<size_t>(c.length) + 8, kGuard);
    Rig::Capture();
    ASSERT_EQ(rig.p().operations.ReadFlash(buffer.data() + 4, c.start, c.length), 0);
    out = Rig::Output();
    EXPECT_EQ(out.substr(out.size() - 5), "OK  \n");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buffer[static_cast<size_t>(i)], kGuard) << "before the buffer";
        EXPECT_EQ(buffer[static_cast<size_t>(c.length + 4 + i)], kGuard) << "after the buffer";
    }
    for (int i = 0; i < c.length; ++i)
        ASSERT_EQ(buffer[static_cast<size_t>(i + 4)], expected[static_cast<size_t>(c.start + i)])
            << "byte " << i;

    std::vector<uint8_t> read(buffer.begin() + 4, buffer.end() - 4);
    Rig::Capture();
    EXPECT_EQ(rig.p().operations.VerifyFlash(read.data(), c.start, c.length), 0);
    EXPECT_EQ(Rig::Output().find("Verify missed"), std::string::npos);
    EXPECT_TRUE(rig.board->faults.empty()) << rig.board->faults.front();
    EXPECT_EQ(rig.board->lastWritten, 0xFB) << "cable released";
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, RoundTrip,
    testing::Values(RoundTripCase{1, 0, 16}, RoundTripCase{1, 7, 9}, RoundTripCase{2, 0, 16},
                    RoundTripCase{2, 0, 5}, RoundTripCase{2, 6, 3},
                    // shorter than one word, at a word index that shows progress (0 and 64)
                    RoundTripCase{2, 0, 1}, RoundTripCase{2, 128, 1}, RoundTripCase{4, 256, 3},
                    RoundTripCase{4, 8, 7}, RoundTripCase{2, 0, 0}, RoundTripCase{2, 64, 0},
                    // a range ending exactly at the end of the flash
                    RoundTripCase{2, 2048 - 6, 6}),
    CaseName());

TEST(WriteFlash, PartialLastWordSendsErasedBytesBeyondTheData) {
    Rig rig(2, 10);
    const uint8_t data[3] = {0x12, 0x34, 0x56};
    Rig::Capture();
    ASSERT_EQ(rig.p().operations.WriteFlash(data, 8, 3), 0);
    Rig::Output();
    const std::vector<WriteCycleSeen> expected{{4, 0x3412}, {5, 0xFF56}};
    EXPECT_EQ(rig.board->cycles, expected);
}

TEST(WriteFlash, CommandCyclesPrecedeEachWordAndAddressZeroMeansTheWord) {
    Rig rig(2, 10);
    FlashConfig& config = rig.p().config;
    config.writeCycleCount = 4;
    config.writeAddr = {0x155, 0x2AA, 0x155, 0, 0, 0, 0, 0};
    config.writeData = {0xAA, 0x55, 0xA0, 0x40, 0, 0, 0, 0};
    const uint8_t data[4] = {0x01, 0x80, 0xFE, 0x7F};
    Rig::Capture();
    ASSERT_EQ(rig.p().operations.WriteFlash(data, 0x123 * 2, 4), 0);
    Rig::Output();
    const std::vector<WriteCycleSeen> expected{
        {0x155, 0xAA}, {0x2AA, 0x55}, {0x155, 0xA0}, {0x123, 0x40}, {0x123, 0x8001},
        {0x155, 0xAA}, {0x2AA, 0x55}, {0x155, 0xA0}, {0x124, 0x40}, {0x124, 0x7FFE}};
    EXPECT_EQ(rig.board->cycles, expected);
    EXPECT_TRUE(rig.board->faults.empty());
}

// ---------------------------------------------------------------------------------------------
// Range checks: the message, result 1 and not a single port access, for every operation.

struct RangeCase {
    int start;
    int length;
    const char* message;  // null: accepted
};

TEST(CheckRange, RefusesBadRangesBeforeTheCableIsTouched) {
    // dataWidth 2, addrWidth 10: a flash of 2048 bytes.
    const RangeCase cases[] = {
        {0, 2048, nullptr},
        {2046, 2, nullptr},
        {0, 2049, "End Address TOO Large !\n"},
        {2048, 0, "Begin Address TOO Large !\n"},
        {4096, 100, "Begin Address TOO Large !\n"},  // end too large as well
        {0, -2, "Wrong Address !\n"},
        {0x7FFFFFF0, 0x20, "Wrong Address !\n"},  // the sum passes 2^31 - 1
        {-2, 4, "Wrong Address !\n"},             // negative start, positive end
        {-4, 0, "Wrong Address !\n"},
        {1, 4, "Address Not Aligned !\n"},
        {3, 1, "Address Not Aligned !\n"},
    };
    const char* headings[] = {"\n[Read]\n", "\n[Blank]\n", "\n[Verify]\n", "\n[Write]\n",
                              "\n[Erase]\n"};
    std::vector<uint8_t> buffer(4096, 0xFF);
    for (const RangeCase& c : cases) {
        for (int op = 0; op < 5; ++op) {
            Rig rig(2, 10);
            rig.p().config.eraseBlocks[0] = {1, 2048};
            const long long before = rig.board->portAccesses;
            Rig::Capture();
            int result = 0;
            switch (op) {
                case 0: result = rig.p().operations.ReadFlash(buffer.data(), c.start, c.length); break;
                case 1: result = rig.p().operations.BlankCheck(c.start, c.length); break;
                case 2: result = rig.p().operations.VerifyFlash(buffer.data(), c.start, c.length); break;
                case 3: result = rig.p().operations.WriteFlash(buffer.data(), c.start, c.length); break;
                default: result = rig.p().operations.EraseFlash(c.start, c.length); break;
            }
            const std::string out = Rig::Output();
            SCOPED_TRACE(std::string(headings[op]) + " start " + std::to_string(c.start) +
                         " length " + std::to_string(c.length));
            if (c.message == nullptr) {
                EXPECT_EQ(result, 0);
                EXPECT_GT(rig.board->portAccesses, before);
            } else {
                EXPECT_EQ(result, 1);
                EXPECT_EQ(out, std::string(headings[op]) + c.message);
                EXPECT_EQ(rig.board->portAccesses, before);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Scan counts: the entry takes three data scans (safe values, idle bus, set-up) and the normal
// end one (safe values); a read of N words costs N + 1, a write (cycles + 1) x 2 x N.

TEST(ScanCount, ReadAndWriteCostWhatTheWalkPromises) {
    struct Case {
        int dataWidth;
        int words;
        int writeCycles;
    };
    const Case cases[] = {{1, 1, 0}, {1, 16, 3}, {2, 5, 3}, {2, 130, 1}, {4, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("dataWidth " + std::to_string(c.dataWidth) + " words " +
                     std::to_string(c.words));
        Rig rig(c.dataWidth, 10);
        rig.p().config.writeCycleCount = c.writeCycles;
        const int length = c.words * c.dataWidth;
        std::vector<uint8_t> buffer(static_cast<size_t>(length), 0);
        Rig::Capture();
        rig.board->updateDrCount = 0;
        ASSERT_EQ(rig.p().operations.ReadFlash(buffer.data(), c.dataWidth * 4, length), 0);
        EXPECT_EQ(rig.board->updateDrCount, 3 + (c.words + 1) + 1);
        rig.board->updateDrCount = 0;
        std::fill(buffer.begin(), buffer.end(), 0x00);  // words of all ones would be skipped
        ASSERT_EQ(rig.p().operations.WriteFlash(buffer.data(), c.dataWidth * 4, length), 0);
        EXPECT_EQ(rig.board->updateDrCount, 3 + (c.writeCycles + 1) * 2 * c.words + 1);
        Rig::Output();
    }
}

// ---------------------------------------------------------------------------------------------
// Progress: at absolute word indices that are multiples of 64.

TEST(ShowProgress, PrintedAtMultiplesOf64OfTheAbsoluteWordIndex) {
    Rig rig(2, 12);
    std::vector<uint8_t> buffer(0x1000);
    Rig::Capture();
    ASSERT_EQ(rig.p().operations.ReadFlash(buffer.data(), 0, 0x1000), 0);
    std::string out = Rig::Output();
    std::string expected = "\n[Read]\n";
    for (int i = 64; i < 2048; i += 64) {
        char step[16];
        std::snprintf(step, sizeof step, "%3d%%\b\b\b\b", i * 100 / 2048);
        expected += step;
    }
    expected += "OK  \n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out.substr(8, 8), "  3%\b\b\b\b");

    // 16 words from word 0x81: no multiple of 64 among the indices.
    Rig::Capture();
    ASSERT_EQ(rig.p().operations.ReadFlash(buffer.data(), 0x81 * 2, 32), 0);
    EXPECT_EQ(Rig::Output(), "\n[Read]\nOK  \n");
}

// ---------------------------------------------------------------------------------------------
// Blank check and verify.

TEST(BlankCheck, FailsOnTheLastByteAndStillReturnsThePinsToSafeValues) {
    Rig rig(2, 10);
    rig.board->memory[100 + 9] = 0x7F;  // last byte of the range 100..109
    Rig::Capture();
    rig.board->updateDrCount = 0;
    EXPECT_EQ(rig.p().operations.BlankCheck(100, 10), 1);
    EXPECT_EQ(Rig::Output(), "\n[Blank]\nNot erased at 109 (0x6D): 0x7F\n");
    // the whole range was walked up to the scan that captured word 54 (entry 3, then 5), the
    // second closing scan is not needed, and the safe values went out
    EXPECT_EQ(rig.board->updateDrCount, 3 + 5 + 1);
    EXPECT_EQ(rig.board->Latch(), rig.board->safeValues);
    EXPECT_EQ(rig.board->lastWritten, 0xFB);
    EXPECT_TRUE(rig.board->inReset());

    Rig::Capture();
    EXPECT_EQ(rig.p().operations.BlankCheck(100, 9), 0);
    EXPECT_EQ(Rig::Output(), "\n[Blank]\nOK  \n");
}

TEST(VerifyFlash, ReportsEachDifferingByteWithWordIndexAndPosition) {
    struct Case {
        int dataWidth;
        int start;
        std::vector<int> changed;  // byte offsets into the range
        std::string lines;
    };
    const Case cases[] = {
        {2, 0, {11}, "Verify missed at 5 (0x5) + 1 Original:0x1 JTAG:0xFF\n"},
        {2, 64, {0, 3},
         "Verify missed at 32 (0x20) + 0 Original:0x1 JTAG:0xFF\n"
         "Verify missed at 33 (0x21) + 1 Original:0x1 JTAG:0xFF\n"},
        {4, 40, {13}, "Verify missed at 13 (0xD) + 1 Original:0x1 JTAG:0xFF\n"},
        {2, 0, {}, ""},
    };
    for (const Case& c : cases) {
        Rig rig(c.dataWidth, 10);
        std::vector<uint8_t> data(16, 0xFF);
        for (int offset : c.changed) data[static_cast<size_t>(offset)] = 0x01;
        Rig::Capture();
        EXPECT_EQ(rig.p().operations.VerifyFlash(data.data(), c.start, 16), c.changed.empty() ? 0 : 1);
        EXPECT_EQ(Rig::Output(), "\n[Verify]\n" + c.lines + "OK  \n");
    }
}

// A badly mismatched range: the first 64 differing bytes are named, the rest counted in one line;
// debug mode names them all. The result is a failure either way.
TEST(VerifyFlash, NamesTheFirst64DifferingBytesAndCountsTheRest) {
    struct Case {
        int differing;
        bool debug;
        int named;
        std::string countLine;
    };
    const Case cases[] = {
        {64, false, 64, ""},
        {65, false, 64, "... and 1 more byte differs\n"},
        {1100, false, 64, "... and 1,036 more bytes differ\n"},
        {1100, true, 1100, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.differing << (c.debug ? " debug" : ""));
        Rig rig(2, 10);
        rig.p().operations.SetProgress([](const FlashProgress&) {});
        // Erased flash against a file whose first `differing` bytes are 0x00, then 0xFF.
        std::vector<uint8_t> data(static_cast<size_t>(c.differing) + 7, 0xFF);
        std::fill_n(data.begin(), c.differing, uint8_t{0x00});
        std::string lines;
        for (int k = 0; k < c.named; ++k) {
            char line[96];
            std::snprintf(line, sizeof line, "Verify missed at %d (0x%X) + %d Original:0x0 JTAG:0xFF\n",
                          k / 2, k / 2, k % 2);
            lines += line;
        }
        SetDebugMode(c.debug);
        Rig::Capture();
        const int result = rig.p().operations.VerifyFlash(data.data(), 0, static_cast<int>(data.size()));
        const std::string out = Rig::Output();
        SetDebugMode(false);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(out, "\n[Verify]\n" + lines + c.countLine + "OK  \n");
    }
}

// ---------------------------------------------------------------------------------------------
// Erase: the block walk, the command cycles of a block and the pauses.

struct EraseCase {
    int start;
    int length;
    std::vector<uint32_t> erasedWords;  // word index the 0x30 cycle went to, per erased block
    std::string debugLines;
    int result;
};

void PrintTo(const EraseCase& c, std::ostream* os) {
    *os << "start 0x" << std::hex << c.start << " length 0x" << c.length;
}

class EraseWalk : public testing::TestWithParam<EraseCase> {};

TEST_P(EraseWalk, ErasesTheBlocksThatBeginInTheRange) {
    const EraseCase c = GetParam();
    Rig rig(2, 20);
    FlashConfig& config = rig.p().config;
    config.eraseBlocks[0] = {8, 0x2000};
    config.eraseBlocks[1] = {31, 0x10000};
    config.eraseCycleCount = 2;
    config.eraseAddr = {0x555, 0, 0, 0, 0, 0, 0, 0};
    config.eraseData = {0x80, 0x30, 0, 0, 0, 0, 0, 0};
    config.eraseDelay = 7;
    SetDebugMode(true);
    Rig::Capture();
    const int result = rig.p().operations.EraseFlash(c.start, c.length);
    const std::string out = Rig::Output();
    SetDebugMode(false);
    EXPECT_EQ(result, c.result);
    std::vector<uint32_t> erased;
    for (const WriteCycleSeen& cycle : rig.board->cycles)
        if (cycle.data == 0x30) erased.push_back(cycle.address);
    EXPECT_EQ(erased, c.erasedWords);
    EXPECT_EQ(rig.board->cycles.size(), 2 * c.erasedWords.size());
    EXPECT_EQ(rig.board->PausesOf(7), static_cast<int>(c.erasedWords.size()));
    EXPECT_EQ(out, "\n[Erase]\n" + c.debugLines + (c.result == 0 ? "OK\n" : ""));
    EXPECT_TRUE(rig.board->faults.empty());
    EXPECT_EQ(rig.board->lastWritten, 0xFB) << "cable released";
    if (c.result != 0) {
        EXPECT_EQ(rig.board->Latch(), rig.board->safeValues);
    }
}

std::string Skip(int b) {
    char line[64];
    std::snprintf(line, sizeof line, "Skip Block %d (0x%X)\n", b, b);
    return line;
}
std::string Erase(int b) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "Erase Command 80 @ 555 \nErase Command 30 @ 0 \nErase Block %d (0x%X)\n", b, b);
    return line;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, EraseWalk,
    testing::Values(
        // the address lines carry the block's word index (byte address / 2)
        EraseCase{0x4000, 0x8000, {0x2000, 0x3000, 0x4000, 0x5000},
                  Skip(0) + Skip(0x2000) + Erase(0x4000) + Erase(0x6000) + Erase(0x8000) +
                      Erase(0xA000),
                  0},
        // block 0x4000 begins below the start and is skipped although the range reaches into it
        EraseCase{0x5000, 0x2000, {0x3000}, Skip(0) + Skip(0x2000) + Skip(0x4000) + Erase(0x6000),
                  0},
        EraseCase{0, 0, {}, "", 0},
        // the last block erased may reach beyond the end
        EraseCase{0x10000, 2, {0x8000}, Skip(0) + Skip(0x2000) + Skip(0x4000) + Skip(0x6000) +
                                            Skip(0x8000) + Skip(0xA000) + Skip(0xC000) +
                                            Skip(0xE000) + Erase(0x10000),
                  0}),
    CaseName());

// Asked to erase (needBlock), a range in which no block begins is refused before any scan;
// a range with a block start erases as without the request.
TEST(EraseFlash, ARangeWhereNoBlockBeginsIsRefusedWhenAsked) {
    const struct {
        int start;
        int length;
        size_t erased;  // blocks, when accepted; 0: refused
    } cases[] = {
        {0x2002, 0x1000, 0},     // inside the second small block
        {0x2002, 0x1FFE, 0},     // ends just before the third
        {0x2002, 0x1FFF, 1},     // reaches the third's first byte
        {0x2000, 1, 1},          // a block's first byte
        {0, 0, 0},               // nothing at all
        {0x1FFFFC, 4, 0},        // the flash's last word (the large blocks)
        {0x10002, 0xFFFE, 0},    // inside the first large block
        {0x10002, 0xFFFF, 1},    // reaches the second large block
        {0xE000, 0x4000, 2},     // the last small and the first large block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.length));
        Rig rig(2, 20);
        FlashConfig& config = rig.p().config;
        config.eraseBlocks[0] = {8, 0x2000};
        config.eraseBlocks[1] = {31, 0x10000};
        config.eraseCycleCount = 1;
        config.eraseAddr = {0, 0, 0, 0, 0, 0, 0, 0};
        config.eraseData = {0x30, 0, 0, 0, 0, 0, 0, 0};
        rig.board->updateDrCount = 0;
        Rig::Capture();
        const int result = rig.p().operations.EraseFlash(c.start, c.length, true);
        const std::string out = Rig::Output();
        EXPECT_EQ(result, c.erased == 0 ? 1 : 0);
        EXPECT_EQ(rig.board->cycles.size(), c.erased);
        if (c.erased == 0) {
            EXPECT_EQ(out, "\n[Erase]\nNo Block Begins in the Range !\n");
            EXPECT_EQ(rig.board->updateDrCount, 0) << "no scan";
        } else {
            EXPECT_EQ(out, "\n[Erase]\nOK\n");
        }
    }
    // The layout ends before the range: reported by the walk as without the request.
    Rig rig(1, 16);
    FlashConfig& config = rig.p().config;
    config.eraseBlocks[0] = {2, 0x4000};
    config.eraseCycleCount = 1;
    config.eraseData = {0x30, 0, 0, 0, 0, 0, 0, 0};
    Rig::Capture();
    EXPECT_EQ(rig.p().operations.EraseFlash(0x9000, 0x10, true), 1);
    EXPECT_EQ(Rig::Output(), "\n[Erase]\nErase Block Out of Boundary !");
}

TEST(EraseFlash, PastTheLayoutStopsButReleasesTheCable) {
    Rig rig(1, 16);
    FlashConfig& config = rig.p().config;
    config.eraseBlocks[0] = {2, 0x4000};  // the layout covers 0x8000 of 0x10000 bytes
    config.eraseCycleCount = 1;
    config.eraseAddr = {0, 0, 0, 0, 0, 0, 0, 0};
    config.eraseData = {0x30, 0, 0, 0, 0, 0, 0, 0};
    Rig::Capture();
    rig.board->updateDrCount = 0;
    EXPECT_EQ(rig.p().operations.EraseFlash(0x4000, 0x8000), 1);
    EXPECT_EQ(Rig::Output(), "\n[Erase]\nErase Block Out of Boundary !");
    const std::vector<WriteCycleSeen> expected{{0x4000, 0x30}};
    EXPECT_EQ(rig.board->cycles, expected);
    EXPECT_EQ(rig.board->Latch(), rig.board->safeValues);
    EXPECT_EQ(rig.board->updateDrCount, 3 + 2 + 1);
    EXPECT_EQ(rig.board->lastWritten, 0xFB);
    EXPECT_TRUE(rig.board->inReset());
}

TEST(EraseFlash, BlocksOfSizeZeroEndTheLayout) {
    Rig rig(1, 16);
    FlashConfig& config = rig.p().config;
    config.eraseBlocks[0] = {1, 0x4000};
    config.eraseBlocks[1] = {1000000, 0};
    config.eraseCycleCount = 1;
    config.eraseAddr = {0, 0, 0, 0, 0, 0, 0, 0};
    config.eraseData = {0x30, 0, 0, 0, 0, 0, 0, 0};
    Rig::Capture();
    EXPECT_EQ(rig.p().operations.EraseFlash(0, 0x8000), 1);
    EXPECT_EQ(Rig::Output(), "\n[Erase]\nErase Block Out of Boundary !");
    EXPECT_EQ(rig.board->cycles.size(), 1u);
    EXPECT_EQ(rig.board->lastWritten, 0xFB);
}

TEST(EraseFlash, WithoutCommandCyclesEveryBlockStillGetsItsPause) {
    Rig rig(1, 16);
    FlashConfig& config = rig.p().config;
    config.eraseBlocks[0] = {4, 0x4000};
    config.eraseCycleCount = 0;
    config.eraseDelay = 5;
    SetDebugMode(true);
    Rig::Capture();
    EXPECT_EQ(rig.p().operations.EraseFlash(0, 0x8000), 0);
    const std::string out = Rig::Output();
    SetDebugMode(false);
    EXPECT_EQ(out, "\n[Erase]\nErase Block 0 (0x0)\nErase Block 16384 (0x4000)\nOK\n");
    EXPECT_TRUE(rig.board->cycles.empty());
    EXPECT_EQ(rig.board->PausesOf(5), 2);
}

}  // namespace

namespace {

// The progress callback: every 64 words of the word walks (at word indices that are multiples
// of 64), before every block an erase erases, and nothing printed while a callback of its own
// is installed.
TEST(Progress, TheCallbackSeesEveryReportOfEachOperation) {
    Rig rig(2, 12);
    FlashConfig& config = rig.p().config;
    config.eraseBlocks = {};
    config.eraseBlocks[0] = {4, 0x400};
    config.eraseCycleCount = 1;
    config.eraseAddr = {0, 0, 0, 0, 0, 0, 0, 0};
    config.eraseData = {0x30, 0, 0, 0, 0, 0, 0, 0};
    config.writeCycleCount = 0;
    std::vector<FlashProgress> seen;
    rig.p().operations.SetProgress([&seen](const FlashProgress& p) { seen.push_back(p); });
    std::vector<uint8_t> buffer(300, 0);

    struct Case {
        const char* name;
        std::function<int()> run;
        std::vector<FlashProgress> expected;
    };
    const std::vector<Case> cases = {
        {"read of words 10..159",
         [&] { return rig.p().operations.ReadFlash(buffer.data(), 20, 300); },
         {{FlashStep::Read, 36, 108, 300, -1}, {FlashStep::Read, 78, 236, 300, -1}}},
        {"blank check", [&] { return rig.p().operations.BlankCheck(20, 300); },
         {{FlashStep::Blank, 36, 108, 300, -1}, {FlashStep::Blank, 78, 236, 300, -1}}},
        {"write", [&] { return rig.p().operations.WriteFlash(buffer.data(), 20, 300); },
         {{FlashStep::Write, 36, 108, 300, -1}, {FlashStep::Write, 78, 236, 300, -1}}},
        {"erase of blocks 1 and 2", [&] { return rig.p().operations.EraseFlash(0x400, 0x500); },
         {{FlashStep::Erase, 0, 0, 0x500, 0x400}, {FlashStep::Erase, 80, 0x400, 0x500, 0x800}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        Rig::Capture();
        EXPECT_EQ(c.run(), 0);
        const std::string out = Rig::Output();
        EXPECT_EQ(out.find('%'), std::string::npos) << out;
        ASSERT_EQ(seen.size(), c.expected.size());
        for (size_t k = 0; k < seen.size(); ++k) {
            EXPECT_EQ(seen[k].step, c.expected[k].step) << k;
            EXPECT_EQ(seen[k].percent, c.expected[k].percent) << k;
            EXPECT_EQ(seen[k].done, c.expected[k].done) << k;
            EXPECT_EQ(seen[k].total, c.expected[k].total) << k;
            EXPECT_EQ(seen[k].block, c.expected[k].block) << k;
        }
    }
}

// Without a callback of its own the display is the percentage text of the word walks.
TEST(Progress, ThePercentageTextIsTheDefault) {
    Rig rig(2, 12);
    std::vector<uint8_t> buffer(300, 0);
    Rig::Capture();
    ASSERT_EQ(rig.p().operations.ReadFlash(buffer.data(), 20, 300), 0);
    EXPECT_EQ(Rig::Output(), "\n[Read]\n 36%\b\b\b\b 78%\b\b\b\bOK  \n");
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Queued captures: over a back end that answers reads only at Sync (the cable then queues a
// window of scans per Flush), read, blank check and verify give what they give over a port
// that answers at once: the same bytes, output, result and scans, at one round trip per window.
// Over one that delivers the oldest reads alone (remote), the walk keeps the next window queued
// while it waits for one, at the same cost.

struct QueuedWalkCase {
    int dataWidth;
    int start;
    int length;
    int changedByte;  // offset into the range of a byte that differs from the pattern (-1: none)
};

void PrintTo(const QueuedWalkCase& c, std::ostream* os) {
    *os << "dataWidth " << c.dataWidth << " start " << c.start << " length " << c.length
        << " changed " << c.changedByte;
}

// What one walk left: its result, what it printed, the buffer read and the board's counts.
struct WalkSeen {
    int result = -1;
    std::string output;
    std::vector<uint8_t> bytes;
    int updates = 0;
    int roundTrips = 0;
    int partialSyncs = 0;
    size_t mostLeftQueued = 0;
    bool operator==(const WalkSeen& o) const {
        return result == o.result && output == o.output && bytes == o.bytes && updates == o.updates;
    }
};

enum class Walk { Read, Blank, Verify };
// How the board answers reads: at once, all at the cable's Flush, or only those asked for.
enum class Answers { AtOnce, AtSync, InPart };

WalkSeen RunWalk(Walk walk, Answers answers, const QueuedWalkCase& c,
                 const std::function<void(Rig&)>& prepare = nullptr) {
    Rig rig(c.dataWidth, 12);
    rig.board->queuesReads = answers != Answers::AtOnce;
    rig.board->syncsInPart = answers == Answers::InPart;
    std::vector<uint8_t> expected(static_cast<size_t>(c.length), 0xFF);
    if (walk != Walk::Blank) expected = Pattern(c.length, 5);
    for (int i = 0; i < c.length; ++i)
        rig.board->memory[static_cast<size_t>(c.start + i)] = expected[static_cast<size_t>(i)];
    if (c.changedByte >= 0) rig.board->memory[static_cast<size_t>(c.start + c.changedByte)] ^= 0x24;
    if (prepare) prepare(rig);
    WalkSeen seen;
    seen.bytes.assign(static_cast<size_t>(c.length), kGuard);
    rig.board->updateDrCount = 0;
    Rig::Capture();
    switch (walk) {
        case Walk::Read:
            seen.result = rig.p().operations.ReadFlash(seen.bytes.data(), c.start, c.length);
            break;
        case Walk::Blank:
            seen.result = rig.p().operations.BlankCheck(c.start, c.length);
            break;
        case Walk::Verify:
            seen.result = rig.p().operations.VerifyFlash(expected.data(), c.start, c.length);
            break;
    }
    seen.output = Rig::Output();
    seen.updates = rig.board->updateDrCount;
    seen.roundTrips = rig.board->roundTrips;
    seen.partialSyncs = rig.board->partialSyncs;
    seen.mostLeftQueued = rig.board->mostLeftQueued;
    EXPECT_EQ(rig.board->QueuedReads(), 0u) << "a capture left pointing into the walk's slots";
    EXPECT_TRUE(rig.board->faults.empty()) << rig.board->faults.front();
    EXPECT_EQ(rig.board->Latch(), rig.board->safeValues);
    EXPECT_EQ(rig.board->lastWritten, 0xFB) << "cable released";
    return seen;
}

class QueuedWalk : public testing::TestWithParam<QueuedWalkCase> {};

TEST_P(QueuedWalk, ReadVerifyAndBlankCheckGiveWhatTheUnqueuedWalkGives) {
    const QueuedWalkCase c = GetParam();
    const int window = BitBangCable::kQueuedWindow;
    // Round trips of the entry and exit: those of a walk of a single word, less its one window.
    const WalkSeen single = RunWalk(Walk::Read, Answers::AtSync, {c.dataWidth, 0, c.dataWidth, -1});
    const int64_t words = (static_cast<int64_t>(c.start) + c.length) / c.dataWidth - c.start / c.dataWidth;
    const int64_t scans = words > 0 ? words + 1 : 2;  // the walk's captured scans
    const int64_t windows = (scans + window - 1) / window;
    for (Walk walk : {Walk::Read, Walk::Verify, Walk::Blank}) {
        SCOPED_TRACE(walk == Walk::Read ? "read" : walk == Walk::Verify ? "verify" : "blank check");
        const WalkSeen plain = RunWalk(walk, Answers::AtOnce, c);
        EXPECT_EQ(plain.result, walk != Walk::Read && c.changedByte >= 0 ? 1 : 0);
        for (Answers answers : {Answers::AtSync, Answers::InPart}) {
            SCOPED_TRACE(answers == Answers::AtSync ? "answered at sync" : "answered in part");
            const WalkSeen queued = RunWalk(walk, answers, c);
            EXPECT_EQ(queued.result, plain.result);
            EXPECT_EQ(queued.output, plain.output);
            EXPECT_EQ(queued.bytes, plain.bytes);
            // In part, two windows are in flight.
            const int inFlight = answers == Answers::InPart ? 2 * window : window;
            if (walk == Walk::Blank && c.changedByte >= 0) {
                // The blank check stops at the byte; scans queued past it only read.
                EXPECT_GE(queued.updates, plain.updates);
                EXPECT_LT(queued.updates, plain.updates + inFlight);
            } else {
                EXPECT_EQ(queued.updates, plain.updates);
                EXPECT_EQ(queued.roundTrips, single.roundTrips - 1 + windows);
                if (answers == Answers::InPart) {
                    // Every window but the last was delivered while the next one stayed queued.
                    EXPECT_EQ(queued.partialSyncs, windows - 1);
                    if (windows > 1) {
                        EXPECT_GE(queued.mostLeftQueued, 1u);
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, QueuedWalk,
    testing::Values(QueuedWalkCase{2, 0, 2, -1}, QueuedWalkCase{2, 0, 1, -1},
                    QueuedWalkCase{1, 3, 61, -1}, QueuedWalkCase{1, 3, 62, 40},
                    QueuedWalkCase{2, 6, 125, -1}, QueuedWalkCase{2, 6, 126, 0},
                    QueuedWalkCase{2, 20, 1000, 999}, QueuedWalkCase{4, 8, 1031, 517},
                    QueuedWalkCase{2, 128, 4096, 4095}, QueuedWalkCase{2, 8190 - 256, 256, -1}),
    CaseName());

// A stop asked in the middle of a window: every word scanned before it still reaches the
// buffer, then the board is left safe, as without queuing.
TEST(QueuedStop, AStopInsideAWindowHandsOverEveryWordScannedBeforeIt) {
    for (int stopAfter : {5, 6, 40, 70, 131, 200}) {
        SCOPED_TRACE("stop after " + std::to_string(stopAfter) + " data scans");
        std::atomic<bool> stop{false};
        auto prepare = [&](Rig& rig) {
            stop = false;
            rig.p().operations.SetStopFlag(&stop);
            rig.board->onUpdateDr = [&stop, board = rig.board, stopAfter] {
                if (board->updateDrCount == stopAfter) stop = true;
            };
        };
        const QueuedWalkCase c{2, 10, 600, -1};
        const WalkSeen plain = RunWalk(Walk::Read, Answers::AtOnce, c, prepare);
        EXPECT_EQ(plain.result, 1);
        for (Answers answers : {Answers::AtSync, Answers::InPart})
            EXPECT_EQ(RunWalk(Walk::Read, answers, c, prepare), plain);
        EXPECT_NE(plain.bytes.back(), Pattern(600, 5).back());
    }
}

}  // namespace
