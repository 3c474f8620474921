// The SVF file of Driver=svf played by OpenOCD (its svf command, over remote_bitbang against
// bsrflash-sim): the chip's image afterwards is compared with the data file, and the same file on
// a board whose flash reads otherwise must fail OpenOCD's TDO check.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "SimServerProcess.h"
#include "support/DemoBoard.h"
#include "support/RunBinary.h"

#ifndef BSRFLASH_SIM_BINARY
#define BSRFLASH_SIM_BINARY ""
#endif

namespace {

const std::string kProbe = std::string(BSRFLASH_SHARED_DIR) + "/openocd/rbb-probe.cfg";

// The data of examples/make-demo-image.sh: a text line, then a pattern whose 256-byte rows differ.
std::vector<uint8_t> DemoImage(size_t size) {
    const std::string head = "bsrflash demo image\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    for (size_t i = head.size(); i < size; ++i) bytes.push_back(static_cast<uint8_t>((i * 7 + (i >> 8) * 13) & 0xFF));
    bytes.resize(size);
    return bytes;
}

// The first `count` bytes of the chip in data-file order (the demo board's data bus is wired
// byte-swapped).
std::vector<uint8_t> ChipBytes(const DemoBoard& board, size_t count) {
    const std::vector<uint8_t> image = board.ImageBytes();
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count && (i ^ 1) < image.size(); ++i) bytes.push_back(image[i ^ 1]);
    return bytes;
}

struct Tools {
    std::string openocd, timeout;
    bool Found() const { return !openocd.empty() && !timeout.empty(); }
};

Tools FindTools() { return {FindInPath("openocd"), FindInPath("timeout")}; }

// A demo board (or its chain variant) with short erase times, so that the blind waits stay short.
void Shorten(DemoBoard& board) {
    board.Set("Flash", "EraseDelay", "60");
    board.Set("Simulator", "EraseTime", "50");
}

// Serves `board` with bsrflash-sim and plays `svf` on it with OpenOCD (`tap`: -tap dut.tap with
// the target declared, else the chain as OpenOCD finds it). Returns OpenOCD's result.
RunResult Play(const Tools& tools, DemoBoard& board, const std::string& svf, bool declareTap) {
    board.Set("Cable", "Driver", "sim");
    SimServerProcess server(BSRFLASH_SIM_BINARY, {"-p", "0", board.Fcd()}, board.File(""));
    if (!server.Started()) {
        RunResult none;
        none.out = server.Output();
        return none;
    }
    std::string variables = "set RBB_PORT " + std::to_string(server.Port());
    if (declareTap) variables += "; set IRLEN 8; set EXPECTED 0x1B6011AB";
    const std::string command = std::string("init; svf ") + (declareTap ? "-tap dut.tap " : "") + svf + " quiet; shutdown";
    RunResult result = RunBinary(tools.timeout, {"120", tools.openocd, "-c", variables, "-f", kProbe, "-c", command},
                                 board.File(""));
    server.Stop(SIGTERM);  // the image is saved by then (the client has left)
    return result;
}

#define REQUIRE_OPENOCD(tools)                                                                      \
    if (!(tools).Found()) GTEST_SKIP() << "openocd (or timeout) not installed";                    \
    if (!std::filesystem::exists(kProbe)) GTEST_SKIP() << "no OpenOCD probe configuration";        \
    if (!DemoBoard::Available() || !std::filesystem::exists(BSRFLASH_SIM_BINARY))                   \
    GTEST_SKIP() << "no demo board or bsrflash-sim"

TEST(OpenOcdSvf, PlaysTheDemoImageAndFailsItsCheckOnABoardThatReadsOtherwise) {
    const Tools tools = FindTools();
    REQUIRE_OPENOCD(tools);
    const std::vector<uint8_t> data = DemoImage(65536);
    DemoBoard good("svf-openocd-good");
    DemoBoard stuck("svf-openocd-stuck");
    Shorten(good);
    Shorten(stuck);
    // The same file for both boards, exported once.
    good.Set("Cable", "Driver", "svf");
    good.Set("Cable", "File", "demo.svf");
    ASSERT_TRUE(WriteBytes(good.File("demo.bin"), data));
    const RunResult exported = good.Run({"A", "-v", "-f", "demo.bin"});
    ASSERT_EQ(exported.status, 0) << exported.out;
    ASSERT_TRUE(std::filesystem::copy_file(good.File("demo.svf"), stuck.File("demo.svf")));
    // Nothing was driven: the board's image is not there yet.
    EXPECT_TRUE(good.ImageBytes().empty());
    stuck.Set("Simulator", "StuckLine", "D3,1");

    auto playStuck = std::async(std::launch::async, [&] { return Play(tools, stuck, "demo.svf", true); });
    const RunResult played = Play(tools, good, "demo.svf", true);
    const RunResult failed = playStuck.get();

    const std::string all = played.out + played.err;
    EXPECT_EQ(played.status, 0) << all;
    EXPECT_EQ(all.find("tdo check error"), std::string::npos) << all;
    EXPECT_EQ(ChipBytes(good, data.size()), data);
    EXPECT_EQ(good.Faults(), "");

    const std::string stuckAll = failed.out + failed.err;
    EXPECT_NE(failed.status, 0) << stuckAll;
    EXPECT_NE(stuckAll.find("tdo check error"), std::string::npos) << stuckAll;
}

TEST(OpenOcdSvf, PlaysAChainWithTheOtherMembersInBypass) {
    const Tools tools = FindTools();
    REQUIRE_OPENOCD(tools);
    const std::vector<uint8_t> data = PatternBytes(4096, 7);
    DemoBoard board("svf-openocd-chain", "demo-chain.fcd");
    Shorten(board);
    board.Set("Cable", "Driver", "svf");
    board.Set("Cable", "File", "chain.svf");
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), data));
    const RunResult exported = board.Run({"A", "-v", "-f", "data.bin"});
    ASSERT_EQ(exported.status, 0) << exported.out;
    const std::string svf = ReadTextFile(board.File("chain.svf"));
    // The members around the target: 6 instruction bits before it, 4 after, a bypass bit each.
    EXPECT_NE(svf.find("HIR 6 TDI (3F);\nTIR 4 TDI (F);\n"), std::string::npos);
    EXPECT_NE(svf.find("HDR 1 TDI (0);\nTDR 1 TDI (0);\n"), std::string::npos);

    // OpenOCD finds the three devices itself and plays the file on the whole chain.
    const RunResult played = Play(tools, board, "chain.svf", false);
    const std::string all = played.out + played.err;
    EXPECT_EQ(played.status, 0) << all;
    EXPECT_EQ(all.find("tdo check error"), std::string::npos) << all;
    EXPECT_EQ(ChipBytes(board, data.size()), data);
    EXPECT_EQ(board.Faults(), "");
}

}  // namespace
