// The second example board through the built tool: a 2001-edition BGA device whose balls drive
// and sense every flash line through BIDIR cells, on the simulated board.
#include <gtest/gtest.h>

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

}  // namespace
