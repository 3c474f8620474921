// The serial flash board (examples/spi-demo.fcd) served by bsrflash-sim: the tool programs,
// verifies and reads it over remote_bitbang, and the image bsrflash-sim saves holds the data.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "remote/SimServerProcess.h"
#include "support/DemoBoard.h"
#include "support/RunBinary.h"

#ifndef BSRFLASH_SIM_BINARY
#define BSRFLASH_SIM_BINARY ""
#endif

namespace {

// One configuration text serves both sides: the server gets it as board.fcd, then the tool gets it
// as tool.fcd with the cable pointed at the server's port. The data is checked twice, by reading
// it back through the tool and by looking into the image file.
TEST(SimServerSpi, CommandsOnTheServedSerialFlash) {
    if (!std::filesystem::exists(BSRFLASH_SIM_BINARY) || !DemoBoard::Available()) GTEST_SKIP() << "no bsrflash-sim";
    ScratchDir dir("sim-server-spi");
    const std::string examples = std::string(BSRFLASH_SOURCE_DIR) + "/examples";
    std::string text = ReadTextFile(examples + "/spi-demo.fcd");
    // The programs run in the scratch directory, so the device path is made absolute.
    text = SetIniValue(text, "Chain", "Device", examples + "/demo.bsd");
    text = SetIniValue(text, "Simulator", "Image", dir.File("image.bin"));
    text = SetIniValue(text, "Simulator", "Log", dir.File("board.log"));
    ASSERT_TRUE(WriteTextFile(dir.File("board.fcd"), text));
    // Port 0 lets the system pick a free port, so tool.fcd can only be written once the server has
    // reported it.
    SimServerProcess server(BSRFLASH_SIM_BINARY, {"-p", "0", "board.fcd"}, dir.path());
    ASSERT_TRUE(server.Started()) << server.Output();
    text = SetIniValue(text, "Cable", "Driver", "remote");
    text = SetIniValue(text, "Cable", "Host", "127.0.0.1");
    text = SetIniValue(text, "Cable", "Port", std::to_string(server.Port()));
    ASSERT_TRUE(WriteTextFile(dir.File("tool.fcd"), text));
    const std::vector<uint8_t> data = PatternBytes(0x1100, 4);
    ASSERT_TRUE(WriteBytes(dir.File("data.bin"), data));
    RunResult run = RunBinary(BSRFLASH_BINARY, {"A", "-v", "-c", "tool.fcd", "-f", "data.bin", "-s", "0x2000"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.out;
    // 4352 is 0x1100, the size of the data written.
    run = RunBinary(BSRFLASH_BINARY, {"R", "-c", "tool.fcd", "-f", "back.bin", "-s", "0x2000", "-l", "4352"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ReadBytes(dir.File("back.bin")), data);
    // Stop waits for the server to end, so the image is read only after that.
    server.Stop(SIGTERM);
    const std::vector<uint8_t> image = ReadBytes(dir.File("image.bin"));
    // Must stay fatal: the comparison below reads image bytes 0x2000 to 0x30FF.
    ASSERT_EQ(image.size(), 4u << 20);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + 0x2000)) << "the served chip holds the data";
    EXPECT_EQ(ReadTextFile(dir.File("board.log")).find("fault at"), std::string::npos);
}

}  // namespace
