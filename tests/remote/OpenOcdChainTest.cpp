// OpenOCD against bsrflash-sim serving the three-device demo chain: with each TAP declared by its
// instruction length and expected ID code, OpenOCD's own chain scan finds all three ID codes in
// the order the tool numbers them (0 nearest TDO).
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>

#include "SimServerProcess.h"
#include "bsdl/ReadBsdlFile.h"
#include "device/BsdlDevice.h"
#include "support/RunBinary.h"

#ifndef BSRFLASH_SIM_BINARY
#define BSRFLASH_SIM_BINARY ""
#endif

namespace {

const std::string kExamples = std::string(BSRFLASH_SOURCE_DIR) + "/examples";

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(OpenOcdInterop, FindsEveryDeviceOfTheThreeDeviceChain) {
    const std::string openocd = FindInPath("openocd");
    const std::string timeoutPath = FindInPath("timeout");
    if (openocd.empty() || timeoutPath.empty()) GTEST_SKIP() << "openocd (or timeout) not installed";
    if (!std::filesystem::exists(kExamples + "/demo-chain.fcd") || !std::filesystem::exists(BSRFLASH_SIM_BINARY))
        GTEST_SKIP() << "no three-device demo board or bsrflash-sim";

    ScratchDir dir("openocd-chain");
    std::string fcd = ReadTextFile(kExamples + "/demo-chain.fcd");
    fcd = Replace(fcd, "Device=examples/demo.bsd", "Device=" + kExamples + "/demo.bsd");
    ASSERT_TRUE(WriteTextFile(dir.File("board.fcd"), fcd));

    // The target's instruction length and ID code from its BSDL file (read where its temporary
    // files may go).
    int irLength = 0;
    uint32_t idCode = 0;
    {
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        auto bsdl = std::make_unique<BsdlDevice>();
        const int result = ReadBsdlFile(kExamples + "/demo.bsd", *bsdl);
        std::filesystem::current_path(before);
        ASSERT_EQ(result, 0);
        irLength = bsdl->instructionLength;
        idCode = bsdl->idCode;
    }

    SimServerProcess server(BSRFLASH_SIM_BINARY, {"-p", "0", "board.fcd"}, dir.path());
    ASSERT_TRUE(server.Started()) << server.Output();
    const std::string config =
        "adapter driver remote_bitbang\n"
        "remote_bitbang host 127.0.0.1\n"
        "remote_bitbang port " + std::to_string(server.Port()) + "\n"
        "adapter speed 1000\n"
        "reset_config trst_only\n"
        "gdb_port disabled\ntelnet_port disabled\ntcl_port disabled\n"
        // OpenOCD declares the TAP nearest TDO first, as the tool numbers its members.
        "jtag newtap m0 tap -irlen 6 -expected-id 0x1bf06001\n"
        "jtag newtap target tap -irlen " + std::to_string(irLength) + " -expected-id " + Hex(idCode) + "\n"
        "jtag newtap m2 tap -irlen 4\n"
        "init\n"
        "foreach t [jtag names] { echo \"RBB-TAP $t idcode=[format 0x%08x [jtag cget $t -idcode]]\" }\n"
        "pathmove RESET\n"
        "shutdown\n";
    ASSERT_TRUE(WriteTextFile(dir.File("chain.cfg"), config));
    const RunResult r = RunBinary(timeoutPath, {"60", openocd, "-f", "chain.cfg"}, dir.path());
    const std::string all = r.out + r.err;
    EXPECT_EQ(r.status, 0) << all;
    for (const std::string& line : {std::string("RBB-TAP m0.tap idcode=0x1bf06001"),
                                    "RBB-TAP target.tap idcode=" + Hex(idCode), std::string("RBB-TAP m2.tap idcode=0x00000000"),
                                    std::string("m0.tap tap/device found: 0x1bf06001"),
                                    "target.tap tap/device found: " + Hex(idCode)})
        EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
    EXPECT_EQ(all.find("UNEXPECTED"), std::string::npos) << all;
    EXPECT_EQ(all.find("rror"), std::string::npos) << all;
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    const std::string log = ReadTextFile(dir.File("sim-board-chain.log"));
    EXPECT_TRUE(log.empty() || log.find(" 0 faults") != std::string::npos) << log;
}

}  // namespace
