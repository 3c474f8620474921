// The built tool on the demo board through the emulated CMSIS-DAP probe (Driver=cmsis-dap-sim),
// v2 bulk and v1 HID: the command table, I and a chain give what the in-process board gives,
// and each failure of the probe stops the command with its message and status 1 without costing
// the user's files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/UsbDapTransport.h"
#include "support/DriverBoard.h"
#include "support/DriverFailure.h"

namespace {

// Equal results alone would also come from a board that had ignored the driver setting. The two
// log checks at the end rule that out: the summary has to name protocol v2, and the clock it
// reports has to be the 10000000 given to On.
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
    // example is the board file that both boards load, and version goes into the simulator's
    // DapVersion. The first word of args is the command letter, which also decides whether a read
    // back follows.
    struct Case {
        const char* name;
        const char* example;
        const char* version;
        std::vector<std::string> args;
    };
    // The size has to stay equal to the -l 3000 of the read below, because the whole of back.bin
    // is compared with this image.
    const std::vector<uint8_t> image = PatternBytes(3000, 5);
    for (const Case& c : {Case{"hid", "demo.fcd", "1", {"A", "-v", "-f", "img.bin", "-s", "65536"}},
                          Case{"identify", "demo.fcd", "2", {"I"}},
                          Case{"chain", "demo-chain.fcd", "2", {"A", "-v", "-f", "img.bin", "-s", "65536"}}}) {
        SCOPED_TRACE(c.name);
        // Both boards load the same example, and only the second one is switched to the probe, so
        // a difference between them comes from the driver. The case name in the board name keeps
        // the three cases apart.
        DriverBoard local(std::string("dap-more-local-") + c.name, c.example);
        DriverBoard probe(std::string("dap-more-") + c.name, c.example);
        probe.On("cmsis-dap-sim", "10000000").Set("Simulator", "DapVersion", c.version);
        // Each board looks for img.bin in its own directory, so the file is written twice. The
        // identify case gets it as well, though its command names no file.
        for (DriverBoard* b : {&local, &probe}) WriteBytes(b->dir.File("img.bin"), image);
        ExpectRunsAsInProcess(local, probe, {c.args}, true);
        if (c.args[0] == "A") {
            // The read starts at the same 65536 that A wrote to, and it fills a file of another
            // name, so the comparison can't be met by the image that was put there for writing.
            const RunResult back = probe.Run({"R", "-f", "back.bin", "-s", "65536", "-l", "3000"});
            ASSERT_EQ(back.status, 0) << back.out;
            EXPECT_EQ(probe.Bytes("back.bin"), image);
            ExpectNoBoardFault(probe.Log());
        }
    }
}

// Holds no state of its own; each row of the table below is one DriverFailure and runs as a test
// of its own.
class DapSimFailures : public testing::TestWithParam<DriverFailure> {};

TEST_P(DapSimFailures, MessageStatusOneAndTheFileKept) {
    REQUIRE_DEMO();
    const DriverFailure c = GetParam();
    DriverBoard board(std::string("dap-failure-") + c.name);
    // On sets up the emulated probe first, then the row changes one key, so the expected message
    // can be traced to that single setting.
    board.On("cmsis-dap-sim", "10000000").Set(c.section, c.key, c.value);
    ExpectReadFailsKeepingTheFile(board, c.message, false);
}

// A DapErrorOn value is the command byte that gets the error: 0x00 is DAP_Info, 0x11 DAP_SWJ_Clock
// and 0x14 DAP_JTAG_Sequence, as the messages show. The first two stop the opening, while 0x14
// passes it and shows up as an ID word of 0x00000000. The After rows depend on how far the session
// has come: 1 still hits the opening, 60 lands in the flash read. A change in the number of
// packets sent before the read can therefore move the 60 rows to another message.
INSTANTIATE_TEST_SUITE_P(
    Table, DapSimFailures,
    testing::Values(
        DriverFailure{"noSuchSerial", "Cable", "Serial", "X9",
                    "Cannot open JTAG port: no CMSIS-DAP probe serial X9 found (connected: 0d28:0204 serial BSRDAP01 "
                    "\"CMSIS-DAP v2 (emulated)\"); a user who is not root needs udev/60-bsrflash-probes.rules "
                    "installed to see the probe !"},
        DriverFailure{"otherIds", "Cable", "Pid", "da42",
                    "Cannot open JTAG port: no CMSIS-DAP probe 0000:da42 found (no CMSIS-DAP probe is connected); a "
                    "user who is not root needs udev/60-bsrflash-probes.rules installed to see the probe !"},
        DriverFailure{"badVid", "Cable", "Vid", "xyz", "Bad Cable Vid !"},
        DriverFailure{"permission", "Simulator", "DapRefuse", "permission",
                    "Cannot open JTAG port: no permission to open the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 at "
                    "/dev/bus/usb/001/005; install udev/60-bsrflash-probes.rules from the bsrflash sources into "
                    "/etc/udev/rules.d and plug it in again, or run as root !"},
        DriverFailure{"busy", "Simulator", "DapRefuse", "busy",
                    "Cannot open JTAG port: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 is busy: another program "
                    "holds it (Resource busy) !"},
        DriverFailure{"noJtag", "Simulator", "DapNoJtag", "yes",
                    "Cannot open JTAG port: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 has no JTAG (it offers SWD "
                    "only) !"},
        DriverFailure{"infoUnknown", "Simulator", "DapErrorOn", "0x00",
                    "Cannot open JTAG port: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 answered DAP_Info with ff "
                    "(it does not know the command) !"},
        DriverFailure{"clockError", "Simulator", "DapErrorOn", "0x11",
                    "Cannot open JTAG port: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 answered DAP_SWJ_Clock with "
                    "an error (ff) !"},
        DriverFailure{"shortInfo", "Simulator", "DapShortAfter", "1",
                    "Cannot open JTAG port: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 answered DAP_Info packet size "
                    "with a short packet (2 bytes, length 2) !"},
        DriverFailure{"sequenceError", "Simulator", "DapErrorOn", "0x14",
                    "CMSIS-DAP JTAG cable failure: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 answered "
                    "DAP_JTAG_Sequence with an error (ff) !\nGet ID Register ... ID CODE ERROR (0x00000000) Should Be "
                    "0x1B6011AB"},
        DriverFailure{"shortMidRead", "Simulator", "DapShortAfter", "60",
                    "CMSIS-DAP JTAG cable failure: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 answered "
                    "DAP_JTAG_Sequence with a short packet (193 of 387 bytes) !\nJTAG Flash read failure !"},
        DriverFailure{"unpluggedMidRead", "Simulator", "DapUnplugAfter", "60",
                    "CMSIS-DAP JTAG cable failure: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 is gone (No such "
                    "device (it may have been disconnected)) !\nJTAG Flash read failure !"},
        DriverFailure{"silentMidRead", "Simulator", "DapSilentAfter", "60",
                    "CMSIS-DAP JTAG cable failure: the CMSIS-DAP probe 0d28:0204 serial BSRDAP01 stopped answering "
                    "(nothing within 2 s) !\nJTAG Flash read failure !"}),
    DriverFailure::Named);

// A build without libusb-1.0 and hidapi refuses the real probe and says why.
TEST(DapDriver, RefusedWhereTheBuildHasNeitherLibrary) {
    REQUIRE_DEMO();
    // One library is enough for the build to have a way to a real probe, so the refusal is
    // expected only where both are absent.
    if (DapBulkAvailable() || DapHidAvailable()) GTEST_SKIP() << "this build has a USB library for CMSIS-DAP";
    DriverBoard board("dap-unavailable");
    board.Set("Cable", "Driver", "cmsis-dap");
    const RunResult r = board.Run({"T"});
    EXPECT_EQ(r.status, 1);
    // The reason is taken from UsbDapMissingReason itself, so the check fixes the text around it
    // and leaves its wording free to change.
    EXPECT_EQ(From(r.out, "Cannot open"), "Cannot open JTAG port: " + UsbDapMissingReason() + " !\n" + kStop);
}

}  // namespace
