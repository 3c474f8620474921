// The built tool on the demo board through GPIO lines (Driver=gpio-sim: an emulated chip wired
// to the board's TAP as the Cable keys say): the command table and a chain give what the
// in-process board gives, SRST follows ResetCtrl, and every refusal or failure of the lines
// stops the command with a message naming the line, status 1, and the user's file kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LibGpiodApi.h"
#include "support/DriverBoard.h"
#include "support/DriverFailure.h"

namespace {

// A header wired as on a single-board computer: TCK 11, TMS 25, TDI 10, TDO 9, TRST 7.
DriverBoard& OnGpioSim(DriverBoard& board) {
    // Five of these keys are the JTAG lines and the sixth picks the emulated driver. Tests below
    // set some of them again afterwards, so the last Set of a key has to win: a failure case turns
    // Tdo 9 into 40 that way.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"Driver", "gpio-sim"}, {"Tck", "11"}, {"Tms", "25"}, {"Tdi", "10"}, {"Tdo", "9"}, {"Trst", "7"}})
        board.Set("Cable", key, value);
    // Returning the same board lets a caller chain further Set calls behind the wiring.
    return board;
}

TEST(GpioCommands, SameOutputsAndFilesAsTheInProcessBoard) {
    REQUIRE_DEMO();
    DriverBoard gpio("gpio-sim");
    OnGpioSim(gpio);
    ExpectCommandTableAsInProcess(gpio, "gpio-local");
    // Equal outputs alone would not show which cable carried the data, so the log must also hold
    // the GPIO summary.
    EXPECT_NE(gpio.Log().find("gpio summary: "), std::string::npos) << gpio.Log();
}

TEST(GpioCommands, AChainOfThreeDevicesAndSrstFromResetCtrl) {
    REQUIRE_DEMO();
    DriverBoard local("gpio-chain-local", "demo-chain.fcd");
    DriverBoard gpio("gpio-chain", "demo-chain.fcd");
    // Srst gets a line here while ResetCtrl is left as the example has it, so the first runs can
    // show that wiring SRST does not by itself assert it.
    OnGpioSim(gpio).Set("Cable", "Srst", "8").Set("Cable", "Delay", "1");
    // Each board reads files from its own directory, so both need the same input before the runs
    // are compared.
    WriteBytes(local.dir.File("in.bin"), PatternBytes(300, 6));
    WriteBytes(gpio.dir.File("in.bin"), PatternBytes(300, 6));
    ExpectRunsAsInProcess(local, gpio,
                          {{"T"}, {"A", "-v", "-f", "in.bin", "-s", "32768"},
                           {"R", "-f", "out.bin", "-s", "32768", "-l", "300"}},
                          true);
    // Comparing the two boards would miss an error they share, so the bytes read back are also
    // held against the pattern that was written.
    EXPECT_EQ(gpio.Bytes("out.bin"), PatternBytes(300, 6));
    EXPECT_NE(gpio.Log().find("chain: 3 devices"), std::string::npos) << gpio.Log();
    // This has to be checked before ResetCtrl changes below, as the count expected then is 1.
    EXPECT_NE(gpio.Log().find(", 0 SRST assertions"), std::string::npos) << gpio.Log();
    // ResetCtrl 4: SRST asserted right after opening.
    gpio.Set("Flash", "ResetCtrl", "4");
    ASSERT_EQ(gpio.Run({"T"}).status, 0);
    EXPECT_NE(gpio.Log().find(", 1 SRST assertions"), std::string::npos) << gpio.Log();
}

// The fixture holds no state; each DriverFailure brings the one key to change and the message it
// must lead to.
class GpioFailures : public testing::TestWithParam<DriverFailure> {};

TEST_P(GpioFailures, MessageStatusOneAndTheFileKept) {
    REQUIRE_DEMO();
    const DriverFailure c = GetParam();
    DriverBoard board(std::string("gpio-failure-") + c.name);
    // The case's key goes on top of a complete, valid wiring, so the expected message can come
    // only from that one change.
    OnGpioSim(board).Set(c.section, c.key, c.value);
    ExpectReadFailsKeepingTheFile(board, c.message);
}

// GpioHeld takes a line and optionally its holder: "25,spi0" must name spi0, while "9" alone must
// give "another program". Both numbers are lines OnGpioSim wires (Tms and Tdo), otherwise the hold
// would not matter. Most cases fail before any transfer; chipGoneMidRead fails during the read, so
// its message has a second line for the Flash read.
INSTANTIATE_TEST_SUITE_P(
    Table, GpioFailures,
    testing::Values(
        DriverFailure{"heldLine", "Simulator", "GpioHeld", "25,spi0",
                    "Cannot open JTAG port: line 25 (Cable Tms) of GPIO chip gpiochip0 is held by \"spi0\" (gpioinfo "
                    "gpiochip0 shows who holds which line) !"},
        DriverFailure{"heldWithoutName", "Simulator", "GpioHeld", "9",
                    "Cannot open JTAG port: line 9 (Cable Tdo) of GPIO chip gpiochip0 is held by another program "
                    "(gpioinfo gpiochip0 shows who holds which line) !"},
        DriverFailure{"noSuchChip", "Cable", "Chip", "gpiochip7",
                    "Cannot open JTAG port: cannot open GPIO chip gpiochip7 (No such file or directory); the chips are "
                    "the /dev/gpiochip* devices, `gpiodetect` lists them, and a user who is not root needs to be in "
                    "their group (usually gpio) !"},
        DriverFailure{"lineBeyondTheChip", "Cable", "Tdo", "40",
                    "Cannot open JTAG port: GPIO chip gpiochip0 has no line 40 (Cable Tdo) (it has 32 lines, 0 to 31) !"},
        DriverFailure{"sameLineTwice", "Cable", "Tdi", "11", "Bad Cable Tdi (line 11 is Cable Tck already) !"},
        DriverFailure{"badOffset", "Cable", "Tms", "x1", "Bad Cable Tms !"},
        DriverFailure{"badDelay", "Cable", "Delay", "-3", "Bad Cable Delay !"},
        DriverFailure{"chipGoneMidRead", "Simulator", "GpioFailAfter", "300000",
                    "GPIO JTAG cable failure: setting the lines of GPIO chip gpiochip0 failed (No such device) !\n"
                    "JTAG Flash read failure !"}),
    DriverFailure::Named);

TEST(GpioCommands, MissingLineKeyIsNamed) {
    REQUIRE_DEMO();
    DriverBoard board("gpio-missing");
    // The keys are set one by one because OnGpioSim would supply Tdo, the one key that must be
    // absent here.
    board.Set("Cable", "Driver", "gpio-sim").Set("Cable", "Tck", "1").Set("Cable", "Tms", "2").Set("Cable", "Tdi", "3");
    const RunResult r = board.Run({"T"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("Missing Cable Tdo (driver gpio needs the line offsets Tck, Tms, Tdi and Tdo) !\n"),
              std::string::npos)
        << r.out;
}

// A build without libgpiod (and every Windows build) refuses the real lines and says why.
TEST(GpioDriver, RefusedWhereTheBuildHasNoLibgpiod) {
    REQUIRE_DEMO();
    // With libgpiod built in, the refusal tested here does not apply, so the test is skipped.
    if (LibGpiodAvailable()) GTEST_SKIP() << "this build has libgpiod";
    DriverBoard board("gpio-unavailable");
    // The line keys are all valid, so the refusal cannot be about a missing or bad one; only the
    // driver is switched from the emulated to the real one.
    OnGpioSim(board).Set("Cable", "Driver", "gpio");
    const RunResult r = board.Run({"T"});
    EXPECT_EQ(r.status, 1);
#ifdef _WIN32
    const std::string reason =
        "driver gpio drives the Linux GPIO character device and does not exist on Windows; use Driver=xvc with an XVC "
        "server on the board's computer, or Driver=remote";
#else
    const std::string reason = "driver gpio not available in this build (libgpiod was not found when it was configured)";
#endif
    // The text from "Cannot open" on is compared whole, not searched, so an extra or missing line
    // after the reason fails the test too.
    EXPECT_EQ(From(r.out, "Cannot open"), "Cannot open JTAG port: " + reason + " !\n" + kStop);
}

}  // namespace
