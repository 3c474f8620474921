// The built tool on the demo board through the emulated CMSIS-DAP probe (Driver=cmsis-dap-sim),
// v2 bulk and v1 HID: the command table, I and a chain give what the in-process board gives,
// and each failure of the probe stops the command with its message and status 1 without costing
// the user's files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/UsbDapTransport.h"
#include "support/DriverBoard.h"

namespace {

const std::string kStop = "*** STOP ***\n";

#define REQUIRE_DEMO()                                               \
    do {                                                             \
        if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board"; \
    } while (0)

TEST(DapSimCommands, CommandTableAsTheInProcessBoardOverV2) {
    REQUIRE_DEMO();
    DriverBoard board("dap-table");
    board.On("cmsis-dap-sim", "10000000");
    ExpectCommandTableAsInProcess(board, "dap-table-local");
    EXPECT_NE(board.Log().find("dap summary: v2, "), std::string::npos) << board.Log();
    EXPECT_NE(board.Log().find(" clocks at 10000000 Hz"), std::string::npos) << board.Log();
}

// v1 HID (64-byte reports), I and a chain of three, each as in-process, and what was written
// reads back.
TEST(DapSimCommands, HidIdentifyAndChainAsInProcess) {
    REQUIRE_DEMO();
    struct Case {
        const char* name;
        const char* example;
        const char* version;
        std::vector<std::string> args;
    };
    const std::vector<uint8_t> image = PatternBytes(3000, 5);
    for (const Case& c : {Case{"hid", "demo.fcd", "1", {"A", "-v", "-f", "img.bin", "-s", "65536"}},
                          Case{"identify", "demo.fcd", "2", {"I"}},
                          Case{"chain", "demo-chain.fcd", "2", {"A", "-v", "-f", "img.bin", "-s", "65536"}}}) {
        SCOPED_TRACE(c.name);
        DriverBoard local(std::string("dap-more-local-") + c.name, c.example);
        DriverBoard probe(std::string("dap-more-") + c.name, c.example);
        probe.On("cmsis-dap-sim", "10000000").Set("Simulator", "DapVersion", c.version);
        for (DriverBoard* b : {&local, &probe}) WriteBytes(b->dir.File("img.bin"), image);
        const RunResult a = local.Run(c.args);
        const RunResult b = probe.Run(c.args);
        EXPECT_EQ(b.status, 0) << b.out;
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(probe.Bytes("sim-flash.bin"), local.Bytes("sim-flash.bin"));
        ExpectNoBoardFault(probe.Log());
        if (c.args[0] == "A") {
            const RunResult back = probe.Run({"R", "-f", "back.bin", "-s", "65536", "-l", "3000"});
            ASSERT_EQ(back.status, 0) << back.out;
            EXPECT_EQ(probe.Bytes("back.bin"), image);
            ExpectNoBoardFault(probe.Log());
        }
    }
}

struct FailureCase {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    const char* message;  // the line the run prints before "*** STOP ***"
};

class DapSimFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(DapSimFailures, MessageStatusOneAndTheFileKept) {
    REQUIRE_DEMO();
    const FailureCase c = GetParam();
    DriverBoard board(std::string("dap-failure-") + c.name);
    board.On("cmsis-dap-sim", "10000000").Set(c.section, c.key, c.value);
    const std::vector<uint8_t> old = PatternBytes(40, 4);
    WriteBytes(board.dir.File("keep.bin"), old);

    const RunResult r = board.Run({"R", "-f", "keep.bin", "-l", "65536"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("SUCCESS"), std::string::npos);
    EXPECT_NE(r.out.find(std::string(c.message) + "\n"), std::string::npos) << r.out;
    ASSERT_GE(r.out.size(), kStop.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - kStop.size()), kStop) << r.out;
    EXPECT_EQ(board.Bytes("keep.bin"), old);
}



INSTANTIATE_TEST_SUITE_P(
    Table, DapSimFailures,
    testing::Values(
        FailureCase{"noSuchSerial", "Cable", "Serial", "X9",
                    "Cannot open JTAG port: no CMSIS-DAP probe serial X9 found (connected: 0d28:0204 serial BSRDAP01 "
                    "\"CMSIS-DAP v2 (emulated)\"); a user who is not root needs udev/60-bsrflash-probes.rules "
                    "installed to see the probe !"},
        FailureCase{"otherIds", "Cable", "Pid", "da42",
                    "Cannot open JTAG port: no CMSIS-DAP probe 0000:da42 found (no CMSIS-DAP probe is connected); a "
                    "user who is not root needs udev/60-bsrflash-probes.rules installed to see the probe !"},
        FailureCase{"badVid", "Cable", "Vid", "xyz", "Bad Cable Vid !"},
        FailureCase{"permission", "Simulator", "DapRefuse", "permission",
                    "Cannot open JTAG port: no permission to open the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 at "
                    "/dev/bus/usb/001/005; install udev/60-bsrflash-probes.rules from the bsrflash sources into "
                    "/etc/udev/rules.d and plug it in again, or run as root !"},
        FailureCase{"busy", "Simulator", "DapRefuse", "busy",
                    "Cannot open JTAG port: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 is busy: another program "
                    "holds it (Resource busy) !"},
        FailureCase{"noJtag", "Simulator", "DapNoJtag", "yes",
                    "Cannot open JTAG port: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 has no JTAG (it offers SWD "
                    "only) !"},
        FailureCase{"infoUnknown", "Simulator", "DapErrorOn", "0x00",
                    "Cannot open JTAG port: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 answered DAP_Info with ff "
                    "(it does not know the command) !"},
        FailureCase{"clockError", "Simulator", "DapErrorOn", "0x11",
                    "Cannot open JTAG port: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 answered DAP_SWJ_Clock with "
                    "an error (ff) !"},
        FailureCase{"shortInfo", "Simulator", "DapShortAfter", "1",
                    "Cannot open JTAG port: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 answered DAP_Info packet size "
                    "with a short packet (2 bytes, length 2) !"},
        FailureCase{"sequenceError", "Simulator", "DapErrorOn", "0x14",
                    "CMSIS-DAP JTAG cable failure: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 answered "
                    "DAP_JTAG_Sequence with an error (ff) !\nGet ID Register ... ID CODE ERROR (0x00000000) Should Be "
                    "0x1B6011AB"},
        FailureCase{"shortMidRead", "Simulator", "DapShortAfter", "60",
                    "CMSIS-DAP JTAG cable failure: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 answered "
                    "DAP_JTAG_Sequence with a short packet (193 of 387 bytes) !\nJTAG Flash read failure !"},
        FailureCase{"unpluggedMidRead", "Simulator", "DapUnplugAfter", "60",
                    "CMSIS-DAP JTAG cable failure: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 is gone (No such "
                    "device (it may have been disconnected)) !\nJTAG Flash read failure !"},
        FailureCase{"silentMidRead", "Simulator", "DapSilentAfter", "60",
                    "CMSIS-DAP JTAG cable failure: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 stopped answering "
                    "(nothing within 2 s) !\nJTAG Flash read failure !"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A build without libusb-1.0 and hidapi refuses the real probe and says why.
TEST(DapDriver, RefusedWhereTheBuildHasNeitherLibrary) {
    REQUIRE_DEMO();
    if (DapBulkAvailable() || DapHidAvailable()) GTEST_SKIP() << "this build has a USB library for CMSIS-DAP";
    DriverBoard board("dap-unavailable");
    board.Set("Cable", "Driver", "cmsis-dap");
    const RunResult r = board.Run({"T"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(From(r.out, "Cannot open"), "Cannot open JTAG port: " + UsbDapMissingReason() + " !\n" + kStop);
}

}  // namespace
