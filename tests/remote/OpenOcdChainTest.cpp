// OpenOCD against bsrflash-sim serving the three-device demo chain: with each TAP declared by its
// instruction length and expected ID code, OpenOCD's own chain scan finds all three ID codes in
// the order the tool numbers them (0 nearest TDO), and a TAP without IDCODE as such.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SimServerProcess.h"
#include "bsdl/ReadBsdlFile.h"
#include "device/BsdlDevice.h"
#include "support/DemoBoard.h"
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

    // The target's instruction length and ID code from its BSDL file (read where its temporary
    // files may go).
    int irLength = 0;
    uint32_t idCode = 0;
    {
        ScratchDir scratch("openocd-chain-bsdl");
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(scratch.path());
        auto bsdl = std::make_unique<BsdlDevice>();
        const int result = ReadBsdlFile(kExamples + "/demo.bsd", *bsdl);
        std::filesystem::current_path(before);
        ASSERT_EQ(result, 0);
        irLength = bsdl->instructionLength;
        idCode = bsdl->idCode;
    }

    struct Case {
        const char* name;
        std::string member2;   // the board's Member2 and OpenOCD's declaration of that TAP
        std::string declared;
        std::string found;     // what OpenOCD reports for it
    };
    const std::vector<Case> cases = {
        {"the example", "4,0x0B5A7001", "-irlen 4 -expected-id 0x0b5a7001", "m2.tap tap/device found: 0x0b5a7001"},
        {"member 2 without IDCODE", "4", "-irlen 4", "RBB-TAP m2.tap idcode=0x00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("openocd-chain");
        std::string fcd = ReadTextFile(kExamples + "/demo-chain.fcd");
        fcd = Replace(fcd, "Device=demo.bsd", "Device=" + kExamples + "/demo.bsd");
        fcd = SetIniValue(fcd, "Simulator", "Member2", c.member2);
        ASSERT_TRUE(WriteTextFile(dir.File("board.fcd"), fcd));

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
            "jtag newtap m2 tap " + c.declared + "\n"
            "init\n"
            "foreach t [jtag names] { echo \"RBB-TAP $t idcode=[format 0x%08x [jtag cget $t -idcode]]\" }\n"
            "pathmove RESET\n"
            "shutdown\n";
        ASSERT_TRUE(WriteTextFile(dir.File("chain.cfg"), config));
        const RunResult r = RunBinary(timeoutPath, {"60", openocd, "-f", "chain.cfg"}, dir.path());
        const std::string all = r.out + r.err;
        EXPECT_EQ(r.status, 0) << all;
        for (const std::string& line : {std::string("RBB-TAP m0.tap idcode=0x1bf06001"), "RBB-TAP target.tap idcode=" + Hex(idCode),
                                        std::string("m0.tap tap/device found: 0x1bf06001"),
                                        "target.tap tap/device found: " + Hex(idCode), c.found})
            EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
        EXPECT_EQ(all.find("UNEXPECTED"), std::string::npos) << all;
        EXPECT_EQ(all.find("rror"), std::string::npos) << all;
        EXPECT_EQ(server.Stop(SIGTERM), 0);
        // Whether OpenOCD leaves the TAPs in Test-Logic-Reset or in Run-Test/Idle (the other
        // devices still in IDCODE) at its exit is its own affair; nothing else is a fault.
        std::istringstream log(ReadTextFile(dir.File("sim-board-chain.log")));
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("fault at", 0) == 0) {
                EXPECT_NE(line.find("chain member left active"), std::string::npos) << line;
            }
        }
    }
}

}  // namespace
