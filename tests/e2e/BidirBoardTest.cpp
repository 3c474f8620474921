// The second example board through the built tool: a 2001-edition BGA device whose balls drive
// and sense every flash line through BIDIR cells, on the simulated board.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/DemoBoard.h"

namespace {

bool BidirBoardAvailable() {
    const std::string examples = std::string(BSRFLASH_SOURCE_DIR) + "/examples";
    return std::filesystem::exists(examples + "/bga2001.fcd") && std::filesystem::exists(examples + "/bga2001.bsd");
}

// A -v then R: the file comes back byte for byte, the image holds it as written (the data lines
// are wired in order), and the board notes no fault in either run.
TEST(BidirBoard, AutoWithVerifyThenReadReturnsTheFile) {
    if (!BidirBoardAvailable()) GTEST_SKIP() << "no BIDIR example board";
    DemoBoard board("bga-roundtrip", "bga2001.fcd", "bga2001.bsd");
    const std::vector<uint8_t> data = PatternBytes(70000, 7);  // across the 8 KiB sectors
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));

    RunResult a = board.Run({"A", "-v", "-f", "in.bin"});
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_NE(a.out.find("ID Code Correct 0x2B0211AB"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("\n[Verify]\n"), std::string::npos);
    EXPECT_EQ(a.out.find("missed"), std::string::npos);
    EXPECT_TRUE(board.LogWritten());
    EXPECT_EQ(board.Faults(), "");

    RunResult r = board.Run({"R", "-f", "out.bin", "-l", std::to_string(data.size())});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(board.File("out.bin")), data);
    EXPECT_TRUE(board.LogWritten());
    EXPECT_EQ(board.Faults(), "");
    EXPECT_EQ(a.err + r.err, "");

    const std::vector<uint8_t> image = board.ImageBytes();
    ASSERT_EQ(image.size(), static_cast<size_t>(DemoBoard::kFlashSize));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin()));
}

// The debug listing names each ball beside its port; a BIDIR pin lists one cell for input and
// output, with its own control cell.
TEST(BidirBoard, DebugListingShowsTheBallNames) {
    if (!BidirBoardAvailable()) GTEST_SKIP() << "no BIDIR example board";
    DemoBoard board("bga-listing", "bga2001.fcd", "bga2001.bsd");
    RunResult t = board.Run({"T", "-d"});
    EXPECT_EQ(t.status, 0) << t.out;
    EXPECT_NE(t.out.find("Device name:BF_MCU2001\t\tDevice package:FBGA484\n"), std::string::npos) << t.out;
    EXPECT_NE(t.out.find("\tEMC_D11      AA12         PIN_INOUT    In: 33 Out: 33 Ctrl: 32\n"), std::string::npos)
        << t.out;
    EXPECT_NE(t.out.find("\tRESET_N      A6           PIN_IN       In: 96 Out: -1 Ctrl: -1\n"), std::string::npos)
        << t.out;
}

// A flash line on a ball the device does not have names the FCD key and the ball.
TEST(BidirBoard, MissingBallNamesTheKey) {
    if (!BidirBoardAvailable()) GTEST_SKIP() << "no BIDIR example board";
    DemoBoard board("bga-missing", "bga2001.fcd", "bga2001.bsd");
    board.Set("Flash", "D3", "AC4");
    RunResult t = board.Run({"T"});
    EXPECT_EQ(t.status, 1);
    EXPECT_NE(t.out.find("\n[Setup Flash Pin Map]\nMiss Pin of Flash Data ! - D3=AC4\n"), std::string::npos) << t.out;
}

// A MachXO3-style device (tests/e2e/data/xo3like.bsd): every data port ends in a letter
// (PT13B ... PT17C), so each one's number is 0 and the names give no bit order. A -v of 1 KiB
// puts the file on the chip as wired (the image holds it byte for byte), -d says so and why,
// and R gives the file back.
TEST(BidirBoard, PortsEndingInLettersTravelAsWired) {
    const std::string data = std::string(BSRFLASH_SOURCE_DIR) + "/tests/e2e/data";
    if (!std::filesystem::exists(data + "/xo3like.fcd")) GTEST_SKIP() << "no MachXO3-style board";
    DemoBoard board("xo3-roundtrip", "../tests/e2e/data/xo3like.fcd", "../tests/e2e/data/xo3like.bsd");
    const std::vector<uint8_t> bytes = PatternBytes(1024, 11);
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), bytes));

    RunResult a = board.Run({"A", "-v", "-d", "-f", "in.bin"});
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_NE(a.out.find("DATA0   BSDL pin name:PT13B\n"), std::string::npos) << a.out;
    EXPECT_NE(a.out.find("\nData bit order: as wired (data port numbers 0,0,0,0,0,0,0,0 are not each of bits 0 "
                         "to 7 once)\n"),
              std::string::npos)
        << a.out;
    EXPECT_TRUE(board.LogWritten());
    EXPECT_EQ(board.Faults(), "");
    const std::vector<uint8_t> image = board.ImageBytes();
    ASSERT_EQ(image.size(), 65536u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin()));
    EXPECT_TRUE(std::all_of(image.begin() + 1024, image.end(), [](uint8_t b) { return b == 0xFF; }));

    RunResult r = board.Run({"R", "-f", "out.bin", "-l", "1024"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(board.File("out.bin")), bytes);
    EXPECT_EQ(a.err + r.err, "");
}

}  // namespace
