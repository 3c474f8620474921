/*
 * Runs the bsrflash program as a child process and compares its exit status, stdout and stderr
 * with exact expected texts. A table covers command lines that fail during option parsing or FCD
 * setup, and a further test runs the T command to its end on the simulated board. The last test
 * checks the RunBinary helper itself, in one form for Windows and one for POSIX. Each run gets a
 * scratch directory as its working directory, so relative file names resolve there.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/ExpectedTexts.h"
#include "support/RunBinary.h"
#include "support/CaseName.h"

namespace {

const std::string& kBanner = kBannerText;

const std::string& kUsage = kUsageText;

struct EntryCase {
    std::vector<std::string> args;
    int status;
    std::string out;
};

// Refused command lines end with 255, the low eight bits of -1, while a failed setup ends with 1.
const EntryCase kCases[] = {
    {{}, 255, kBanner + "Too few parameters !\n\n" + kUsage},
    {{"R", "-x"}, 255, kBanner + "Unknown option !\n\n" + kUsage},
    {{"W", "-v", "-f"}, 255, kBanner + "Missing value of option !\n\n" + kUsage},
    {{"X", "-c", "missing.fcd"}, 1,
     kBanner + "FCD File:missing.fcd\t\tData File:./zembo.bin\n\n[Setup FCD File]\n"
                "No BSDL in FCD ! - missing.fcd: No such file or directory\n*** STOP ***\n"},
    // Without -c the default FCD file of the working directory is used; there is none here.
    {{"t"}, 1,
     kBanner + "FCD File:./default.fcd\t\tData File:./zembo.bin\n\n[Setup FCD File]\n"
                "No BSDL in FCD ! - ./default.fcd: No such file or directory\n*** STOP ***\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EntryCase. Failures then show the command line instead of the raw bytes of the struct.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << "bsrflash";
    for (const std::string& arg : c.args) *os << " " << arg;
}

class EntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryTest, PrintsAndExits) {
    const EntryCase& c = GetParam();
    ScratchDir dir("entry");
    RunResult run = RunBsrflash(c.args, dir.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    // Error messages are part of stdout too, so stderr stays empty even for the failing rows.
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Table, EntryTest, ::testing::ValuesIn(kCases), CaseName());

// The test command on the simulated board: the four setup headings, the device check with its
// result line, and the exit status of the comparison.
TEST(Entry, TestCommandChecksTheIdCodeOnTheSimulatedBoard) {
    const std::string data = BSRFLASH_SOURCE_DIR "/tests/badinput/data";
    const std::string heading =
        kBanner + "FCD File:board.fcd\t\tData File:./zembo.bin\n"
                  "\n[Setup FCD File]\n"
                  "\n[Setup Scan Chain]\nParse BSDL file board.bsd ... OK\n"
                  "\n[Setup Flash Pin Map]\n"
                  "\n[Setup JTAG Port]\n"
                  "\n[Check Device ID]\nGet ID Register ... ";
    // The expected code is 0x123450DD in both rows. The second answer differs only in its top four
    // bits, the version field of an IEEE 1149.1 ID code, which shows that the version is compared
    // as well.
    const struct {
        const char* idCode;  // what the simulated device answers
        int status;
        std::string tail;
    } cases[] = {
        {"0x123450DD", 0, "ID Code Correct 0x123450DD\n\r\a\n>>> SUCCESS <<<\n"},
        {"0x023450DD", 1, "ID CODE ERROR (0x023450DD) Should Be 0x123450DD\n\r\a*** STOP ***\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idCode);
        ScratchDir dir("entry-test-command");
        ASSERT_TRUE(WriteTextFile(dir.File("board.bsd"), ReadTextFile(data + "/board.bsd")));
        // The sections that select the simulated driver and its ID code are appended to the copy,
        // so the shared board.fcd stays as it is.
        ASSERT_TRUE(WriteTextFile(dir.File("board.fcd"),
                                  ReadTextFile(data + "/board.fcd") +
                                      "\n[Cable]\nDriver=sim\n\n[Simulator]\nIdCode=" + c.idCode + "\n"));
        // The heading names ./zembo.bin, yet no such file is created here: T does without a data
        // file.
        RunResult run = RunBsrflash({"T", "-c", "board.fcd"}, dir.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, heading + c.tail);
        EXPECT_EQ(run.err, "");
    }
}

#ifdef _WIN32
// The Windows console shows the tool's -1 as -1; a POSIX shell would show 255.
TEST(RunBinary, ReportsStatusOutputAndStartFailure) {
    ScratchDir dir("runbinary");
    RunResult usage = RunBsrflash({}, dir.path());
    EXPECT_EQ(usage.status, 255);
    EXPECT_EQ(usage.nativeStatus, -1);
    EXPECT_NE(usage.out.find("Usage"), std::string::npos) << usage.out;
    EXPECT_EQ(usage.err, "");
    // 127 is the status a shell gives for a command it cannot find.
    EXPECT_EQ(RunBinary(dir.File("no-such-program"), {}, dir.path()).status, 127);
}
#else
TEST(RunBinary, ReportsStatusOutputAndStartFailure) {
    ScratchDir dir("runbinary");
    // One command shows three things: pwd must print the scratch directory, whose name contains
    // "runbinary", the text on stderr must be kept apart from stdout, and the exit status 3 must
    // come through.
    RunResult shell = RunBinary("/bin/sh", {"-c", "pwd; echo oops >&2; exit 3"}, dir.path());
    EXPECT_EQ(shell.status, 3);
    EXPECT_EQ(shell.err, "oops\n");
    EXPECT_NE(shell.out.find("runbinary"), std::string::npos);
    EXPECT_EQ(RunBinary(dir.File("no-such-program"), {}, dir.path()).status, 127);
}
#endif

}  // namespace
