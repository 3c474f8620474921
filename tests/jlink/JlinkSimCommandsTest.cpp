// The built tool on the demo board through the emulated J-Link (Driver=jlink-sim): the command
// table, I and a chain give what the in-process board gives, and each failure of the probe stops
// the command with its message and status 1 without costing the user's files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LibJaylinkApi.h"
#include "support/DriverBoard.h"
#include "support/DriverFailure.h"

namespace {

TEST(JlinkSimCommands, CommandTableAsTheInProcessBoard) {
    REQUIRE_DEMO();
    DriverBoard board("jlink-table");
    board.On("jlink-sim", "12000000");
    ExpectCommandTableAsInProcess(board, "jlink-table-local");
    // The data went through the probe's vectors at 12 MHz.
    EXPECT_NE(board.Log().find(" clocks at 12000000 Hz"), std::string::npos) << board.Log();
}

// I and a chain of three, and an older probe (hardware version 4: JTAG command version 2, less
// memory: short vectors), each as in-process.
TEST(JlinkSimCommands, IdentifyChainAndOlderProbeAsInProcess) {
    REQUIRE_DEMO();
    struct Case {
        const char* name;
        const char* example;
        std::vector<std::string> args;
        const char* hardware;
    };
    const std::vector<uint8_t> image = PatternBytes(3000, 3);
    for (const Case& c : {Case{"identify", "demo.fcd", {"I"}, "9"},
                          Case{"chain", "demo-chain.fcd", {"A", "-v", "-f", "img.bin", "-s", "65536"}, "9"},
                          Case{"chainRead", "demo-chain.fcd", {"R", "-f", "back.bin", "-s", "65536", "-l", "3000"}, "9"},
                          Case{"olderProbe", "demo.fcd", {"A", "-v", "-f", "img.bin", "-s", "65536"}, "4"}}) {
        SCOPED_TRACE(c.name);
        DriverBoard local(std::string("jlink-more-local-") + c.name, c.example);
        DriverBoard probe(std::string("jlink-more-") + c.name, c.example);
        probe.On("jlink-sim", "12000000").Set("Simulator", "JlinkHardware", c.hardware);
        if (std::string(c.hardware) == "4") probe.Set("Simulator", "JlinkFreeMemory", "3000");
        for (DriverBoard* b : {&local, &probe}) WriteBytes(b->dir.File("img.bin"), image);
        if (std::string(c.name) == "chainRead") {
            ASSERT_EQ(local.Run({"W", "-f", "img.bin", "-s", "65536"}).status, 0);
            ASSERT_EQ(probe.Run({"W", "-f", "img.bin", "-s", "65536"}).status, 0);
        }
        ExpectRunsAsInProcess(local, probe, {c.args}, true);
        // What was written reads back through the probe.
        if (c.args[0] == "A") {
            const RunResult back = probe.Run({"R", "-f", "back.bin", "-s", "65536", "-l", "3000"});
            ASSERT_EQ(back.status, 0) << back.out;
            ExpectNoBoardFault(probe.Log());
        }
        if (c.args[0] != "I") {
            EXPECT_EQ(probe.Bytes("back.bin"), image);
        }
    }
}

// A Frequency between the probe's steps is told back with the step taken.
TEST(JlinkSimCommands, FrequencyToldBack) {
    REQUIRE_DEMO();
    DriverBoard board("jlink-frequency");
    board.On("jlink-sim", "7000000");
    const RunResult r = board.Run({"T"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("J-Link cable: TCK 6666 kHz (Frequency 7000000 Hz is not a step of the probe's 60 MHz / n)\n"),
              std::string::npos)
        << r.out;
    board.Set("Cable", "Frequency", "50000000");
    EXPECT_NE(board.Run({"T"}).out.find(
                  "J-Link cable: TCK 15000 kHz (Frequency 50000000 Hz is above the probe's fastest, 15 MHz)\n"),
              std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Failures of the probe: the message, status 1, and the data file of R left as it was.

class JlinkSimFailures : public testing::TestWithParam<DriverFailure> {};

TEST_P(JlinkSimFailures, MessageStatusOneAndTheFileKept) {
    REQUIRE_DEMO();
    const DriverFailure c = GetParam();
    DriverBoard board(std::string("jlink-failure-") + c.name);
    board.On("jlink-sim", "12000000").Set(c.section, c.key, c.value);
    ExpectReadFailsKeepingTheFile(board, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JlinkSimFailures,
    testing::Values(
        DriverFailure{"noSuchSerial", "Cable", "Serial", "42",
                    "Cannot open JTAG port: no J-Link serial 42 found (connected: serial 269300001 \"J-Link "
                    "(emulated)\"); a user who is not root needs udev/60-bsrflash-probes.rules installed to see "
                    "the probe !"},
        DriverFailure{"badSerial", "Cable", "Serial", "J42", "Bad Cable Serial (a J-Link's serial number is decimal) !"},
        DriverFailure{"severalWithoutSerial", "Simulator", "JlinkSerial", "11, 22",
                    "Cannot open JTAG port: several J-Links are connected (serial 11 \"J-Link (emulated)\", serial "
                    "22 \"J-Link (emulated)\"); pick one with Cable Serial !"},
        DriverFailure{"permission", "Simulator", "JlinkRefuse", "permission",
                    "Cannot open JTAG port: no permission to open the J-Link serial 269300001 at "
                    "/dev/bus/usb/001/002; install udev/60-bsrflash-probes.rules from the bsrflash sources into "
                    "/etc/udev/rules.d and plug it in again, or run as root !"},
        DriverFailure{"busy", "Simulator", "JlinkRefuse", "busy",
                    "Cannot open JTAG port: the J-Link serial 269300001 is busy: another program holds it "
                    "(libjaylink: unspecified error) !"},
        DriverFailure{"noJtag", "Simulator", "JlinkNoJtag", "yes",
                    "Cannot open JTAG port: the J-Link serial 269300001 has no JTAG interface (it offers SWD only) !"},
        DriverFailure{"unpluggedMidRead", "Simulator", "JlinkUnplugAfter", "40",
                    "J-Link JTAG cable failure: the J-Link serial 269300001 is gone (libjaylink: input/output "
                    "error) !\nJTAG Flash read failure !"},
        DriverFailure{"deviceError", "Simulator", "JlinkErrorAfter", "40",
                    "J-Link JTAG cable failure: the J-Link serial 269300001 failed a JTAG transfer (libjaylink: "
                    "device: insufficient memory) !\nJTAG Flash read failure !"}),
    DriverFailure::Named);

// The second of two probes is picked by its serial.
TEST(JlinkSimCommands, SerialPicksOneOfSeveral) {
    REQUIRE_DEMO();
    DriverBoard board("jlink-serial");
    board.On("jlink-sim", "12000000").Set("Simulator", "JlinkSerial", "11,22").Set("Cable", "Serial", "22");
    const RunResult r = board.Run({"T"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(">>> SUCCESS <<<"), std::string::npos);
}

// A build without libjaylink (the Windows cross build, or one configured without it) refuses the
// real probe and says why.
TEST(JlinkDriver, RefusedWhereTheBuildHasNoLibjaylink) {
    REQUIRE_DEMO();
    if (LibJaylinkAvailable()) GTEST_SKIP() << "this build has libjaylink";
    DriverBoard board("jlink-unavailable");
    board.Set("Cable", "Driver", "jlink");
    const RunResult r = board.Run({"T"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(From(r.out, "Cannot open"), "Cannot open JTAG port: " + LibJaylinkMissingReason() + " !\n" + kStop);
}

}  // namespace
