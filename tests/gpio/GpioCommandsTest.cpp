// The built tool on the demo board through GPIO lines (Driver=gpio-sim: an emulated chip wired
// to the board's TAP as the Cable keys say): the command table and a chain give what the
// in-process board gives, SRST follows ResetCtrl, and every refusal or failure of the lines
// stops the command with a message naming the line, status 1, and the user's file kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LibGpiodApi.h"
#include "support/CommandTable.h"
#include "support/DemoBoard.h"
#include "support/RunBinary.h"

namespace {

const std::string kExamples = std::string(BSRFLASH_SOURCE_DIR) + "/examples";
const std::string kStop = "*** STOP ***\n";

#define REQUIRE_DEMO()                                               \
    do {                                                             \
        if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board"; \
    } while (0)

struct Board {
    explicit Board(const std::string& name, const std::string& example = "demo.fcd") : dir(name) {
        text = SetIniValue(ReadTextFile(kExamples + "/" + example), "Chain", "Device", kExamples + "/demo.bsd");
        text = SetIniValue(text, "Simulator", "Log", "board.log");
        text = SetIniValue(text, "Simulator", "Image", "flash.bin");
        Save();
    }
    // A header wired as on a single-board computer: TCK 11, TMS 25, TDI 10, TDO 9, TRST 7.
    Board& OnGpioSim() {
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
                 {"Driver", "gpio-sim"}, {"Tck", "11"}, {"Tms", "25"}, {"Tdi", "10"}, {"Tdo", "9"}, {"Trst", "7"}})
            Set("Cable", key, value);
        return *this;
    }
    Board& Set(const std::string& section, const std::string& key, const std::string& value) {
        text = SetIniValue(text, section, key, value);
        Save();
        return *this;
    }
    void Save() { WriteTextFile(dir.File("board.fcd"), text); }
    RunResult Run(std::vector<std::string> args) {
        args.insert(args.end(), {"-c", "board.fcd"});
        return RunBsrflash(args, dir.path());
    }
    std::string Log() const { return ReadTextFile(dir.File("board.log")); }
    std::vector<uint8_t> Bytes(const std::string& name) const { return ReadBytes(dir.File(name)); }

    ScratchDir dir;
    std::string text;
};

void ExpectNoFault(const std::string& log) {
    EXPECT_TRUE(log.empty() || log.find(" 0 faults") != std::string::npos) << log;
    EXPECT_EQ(log.find("fault at"), std::string::npos) << log;
}

TEST(GpioCommands, SameOutputsAndFilesAsTheInProcessBoard) {
    REQUIRE_DEMO();
    Board local("gpio-local");
    Board gpio("gpio-sim");
    gpio.OnGpioSim();
    for (const auto& [name, bytes] : CommandTable::Inputs()) {
        WriteBytes(local.dir.File(name), bytes);
        WriteBytes(gpio.dir.File(name), bytes);
    }
    for (const auto& args : CommandTable::Runs()) {
        SCOPED_TRACE(CommandTable::Shown(args));
        const RunResult a = local.Run(args);
        const RunResult b = gpio.Run(args);
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(b.err, "");
        EXPECT_EQ(gpio.Bytes("flash.bin"), local.Bytes("flash.bin"));
        for (const std::string& file : CommandTable::Outputs()) EXPECT_EQ(gpio.Bytes(file), local.Bytes(file)) << file;
        ExpectNoFault(gpio.Log());
    }
    // What W wrote is in the image (in chip order: the demo board swaps the bytes of its bus).
    const std::vector<uint8_t> image = gpio.Bytes("flash.bin");
    const std::vector<uint8_t> written = CommandTable::WrittenData();
    ASSERT_GE(image.size(), 65536 + written.size());
    std::vector<uint8_t> chipOrder(written.size());
    for (size_t i = 0; i < written.size(); ++i) chipOrder[i] = image[65536 + (i ^ 1)];
    EXPECT_EQ(chipOrder, written);
    EXPECT_NE(gpio.Log().find("gpio summary: "), std::string::npos) << gpio.Log();
}

TEST(GpioCommands, AChainOfThreeDevicesAndSrstFromResetCtrl) {
    REQUIRE_DEMO();
    Board local("gpio-chain-local", "demo-chain.fcd");
    Board gpio("gpio-chain", "demo-chain.fcd");
    gpio.OnGpioSim().Set("Cable", "Srst", "8").Set("Cable", "Delay", "1");
    WriteBytes(local.dir.File("in.bin"), PatternBytes(300, 6));
    WriteBytes(gpio.dir.File("in.bin"), PatternBytes(300, 6));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"T"}, {"A", "-v", "-f", "in.bin", "-s", "32768"},
                                               {"R", "-f", "out.bin", "-s", "32768", "-l", "300"}}) {
        SCOPED_TRACE(CommandTable::Shown(args));
        const RunResult a = local.Run(args);
        const RunResult b = gpio.Run(args);
        EXPECT_EQ(b.status, 0) << b.out;
        EXPECT_EQ(b.out, a.out);
        ExpectNoFault(gpio.Log());
    }
    EXPECT_EQ(gpio.Bytes("out.bin"), PatternBytes(300, 6));
    EXPECT_NE(gpio.Log().find("chain: 3 devices"), std::string::npos) << gpio.Log();
    EXPECT_NE(gpio.Log().find(", 0 SRST assertions"), std::string::npos) << gpio.Log();
    // ResetCtrl 4: SRST asserted right after opening.
    gpio.Set("Flash", "ResetCtrl", "4");
    ASSERT_EQ(gpio.Run({"T"}).status, 0);
    EXPECT_NE(gpio.Log().find(", 1 SRST assertions"), std::string::npos) << gpio.Log();
}

struct FailureCase {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    const char* message;  // the line the run prints before "*** STOP ***"
};

class GpioFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(GpioFailures, MessageStatusOneAndTheFileKept) {
    REQUIRE_DEMO();
    const FailureCase c = GetParam();
    Board board(std::string("gpio-failure-") + c.name);
    board.OnGpioSim().Set(c.section, c.key, c.value);
    const std::vector<uint8_t> old = PatternBytes(40, 4);
    WriteBytes(board.dir.File("keep.bin"), old);
    const RunResult r = board.Run({"R", "-f", "keep.bin", "-l", "65536"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("SUCCESS"), std::string::npos) << r.out;
    const std::string tail = std::string(c.message) + "\n" + kStop;
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_EQ(board.Bytes("keep.bin"), old);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GpioFailures,
    testing::Values(
        FailureCase{"heldLine", "Simulator", "GpioHeld", "25,spi0",
                    "Cannot open JTAG port: line 25 (Cable Tms) of GPIO chip gpiochip0 is held by \"spi0\" (gpioinfo "
                    "gpiochip0 shows who holds which line) !"},
        FailureCase{"heldWithoutName", "Simulator", "GpioHeld", "9",
                    "Cannot open JTAG port: line 9 (Cable Tdo) of GPIO chip gpiochip0 is held by another program "
                    "(gpioinfo gpiochip0 shows who holds which line) !"},
        FailureCase{"noSuchChip", "Cable", "Chip", "gpiochip7",
                    "Cannot open JTAG port: cannot open GPIO chip gpiochip7 (No such file or directory); the chips are "
                    "the /dev/gpiochip* devices, `gpiodetect` lists them, and a user who is not root needs to be in "
                    "their group (usually gpio) !"},
        FailureCase{"lineBeyondTheChip", "Cable", "Tdo", "40",
                    "Cannot open JTAG port: GPIO chip gpiochip0 has no line 40 (Cable Tdo) (it has 32 lines, 0 to 31) !"},
        FailureCase{"sameLineTwice", "Cable", "Tdi", "11", "Bad Cable Tdi (line 11 is Cable Tck already) !"},
        FailureCase{"badOffset", "Cable", "Tms", "x1", "Bad Cable Tms !"},
        FailureCase{"badDelay", "Cable", "Delay", "-3", "Bad Cable Delay !"},
        FailureCase{"chipGoneMidRead", "Simulator", "GpioFailAfter", "300000",
                    "GPIO JTAG cable failure: setting the lines of GPIO chip gpiochip0 failed (No such device) !\n"
                    "JTAG Flash read failure !"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(GpioCommands, MissingLineKeyIsNamed) {
    REQUIRE_DEMO();
    Board board("gpio-missing");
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
    if (LibGpiodAvailable()) GTEST_SKIP() << "this build has libgpiod";
    Board board("gpio-unavailable");
    board.OnGpioSim().Set("Cable", "Driver", "gpio");
    const RunResult r = board.Run({"T"});
    EXPECT_EQ(r.status, 1);
#ifdef _WIN32
    const std::string reason =
        "driver gpio drives the Linux GPIO character device and does not exist on Windows; use Driver=xvc with an XVC "
        "server on the board's computer, or Driver=remote";
#else
    const std::string reason = "driver gpio not available in this build (libgpiod was not found when it was configured)";
#endif
    EXPECT_EQ(From(r.out, "Cannot open"), "Cannot open JTAG port: " + reason + " !\n" + kStop);
}

}  // namespace
