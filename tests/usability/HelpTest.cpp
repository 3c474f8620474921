// --help and --version of both programs, and the option numbers, through the binaries.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include "support/DemoBoard.h"
#include "support/ExpectedTexts.h"
#include "support/RunBinary.h"

namespace {

// Starts the built bsrflash and bsrflash-sim and compares exit status, standard output and, in
// most runs, standard error with expected texts. The help, version and refused-number tests run in
// a BoardFolder, where a run that got as far as the board would leave new files; the help and
// version tests compare FilesIn listings to show that none appeared. The last test needs the demo
// board and runs pairs of commands, hexadecimal then decimal, whose output, read data and flash
// image must agree.
const std::string kHelpText = kBannerText + kUsageText +
                              "Also command I: Identify Flash (IDs, CFI, a [Flash] section, wiring check)\n"
                              "Numbers for -S and -L: decimal, or hexadecimal after 0x.\n"
                              "See bsrflash(1) (man bsrflash) for the FCD file, the exit statuses and examples.\n";

// The first line carries a fixed version and the second the build's own. BSRFLASH_BUILD_VERSION
// has to be a string literal, since it is joined to its neighbours at compile time.
const std::string kVersionText =
    "Flash Programming Tool via IEEE1149.1 BSR (Version 0.8a)\nbsrflash " BSRFLASH_BUILD_VERSION "\n";

// Gives names only, so a file rewritten under its old name goes unnoticed. The set makes the
// result independent of readdir's order. A folder that cannot be opened gives an empty set.
std::set<std::string> FilesIn(const std::string& path) {
    std::set<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

// A working folder whose default.fcd would, once read, have the simulated board create its
// image, its log and the BSDL reader's scratch files there.
struct BoardFolder {
    BoardFolder() : dir("help") {
        const std::string data = BSRFLASH_SOURCE_DIR "/tests/badinput/data";
        WriteTextFile(dir.File("board.bsd"), ReadTextFile(data + "/board.bsd"));
        // The added text starts with a newline so that [Cable] begins a line of its own even if
        // board.fcd does not end with one.
        WriteTextFile(dir.File("default.fcd"), ReadTextFile(data + "/board.fcd") +
                                                   "\n[Cable]\nDriver=sim\n[Simulator]\nLog=board.log\n");
    }
    ScratchDir dir;
};

TEST(Help, PrintsUsageAndExitsWithoutReadingAFile) {
    BoardFolder folder;
    // Taken after BoardFolder has written its own files, so a later difference can only come from
    // the runs. One comparison after the loop and the --version run covers them all.
    const std::set<std::string> before = FilesIn(folder.dir.path());
    for (const char* flag : {"--help", "-h", "-H", "-?"}) {
        SCOPED_TRACE(flag);
        const RunResult run = RunBsrflash({flag}, folder.dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, kHelpText);
        EXPECT_EQ(run.err, "");
    }
    const RunResult run = RunBsrflash({"--version"}, folder.dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kVersionText);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(FilesIn(folder.dir.path()), before);
    // The same folder with a command does read the FCD file and start the board.
    EXPECT_EQ(RunBsrflash({"T"}, folder.dir.path()).status, 0);
    // Guards the equality above: it would prove nothing if this folder could not make a run create
    // files, or if FilesIn returned an empty set both times.
    EXPECT_NE(FilesIn(folder.dir.path()), before);
}

TEST(Help, OnlyAsTheFirstArgument) {
    ScratchDir dir("help-later");
    // With R in first place, --help is refused as an unknown option, and the plain usage text
    // follows without the extra lines of kHelpText.
    const RunResult run = RunBsrflash({"R", "--help"}, dir.path());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, kBannerText + "Unknown option !\n\n" + kUsageText);
}

#ifdef BSRFLASH_SIM_BINARY
TEST(Help, SimulatorServerHelpAndVersion) {
    BoardFolder folder;
    const std::set<std::string> before = FilesIn(folder.dir.path());
    for (const char* flag : {"--help", "-h", "-?"}) {
        SCOPED_TRACE(flag);
        const RunResult run = RunBinary(BSRFLASH_SIM_BINARY, {flag}, folder.dir.path());
        EXPECT_EQ(run.status, 0);
        // rfind with position 0 can match only at the start, so this is a prefix test; the rest of
        // the help may change freely.
        EXPECT_EQ(run.out.rfind("Usage: bsrflash-sim [-a address] [-p port] [-n clients] fcd-file\n", 0), 0u);
        EXPECT_NE(run.out.find("bsrflash-sim(1)"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
    const RunResult run = RunBinary(BSRFLASH_SIM_BINARY, {"--version"}, folder.dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "Simulated board server of the Flash Programming Tool via IEEE1149.1 BSR\n"
              "bsrflash-sim " BSRFLASH_BUILD_VERSION "\n");
    EXPECT_EQ(FilesIn(folder.dir.path()), before);
}
#endif

// A refused number stops before any file is read: message, usage, status 255.
struct NumberCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    std::vector<std::string> args;
    // Ends with its own newline; the test adds another, which makes the blank line before the
    // usage text.
    std::string message;
};

class RefusedNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(RefusedNumber, PrintsUsageAndExits255) {
    BoardFolder folder;
    const RunResult run = RunBsrflash(GetParam().args, folder.dir.path());
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, kBannerText + GetParam().message + "\n" + kUsageText);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, RefusedNumber,
    ::testing::Values(NumberCase{"HexWithLetter", {"R", "-s", "0x1z"}, "Bad number for option -s: 0x1z !\n"},
                      NumberCase{"Suffix", {"R", "-l", "12k"}, "Bad number for option -l: 12k !\n"},
                      NumberCase{"TrailingLetters", {"W", "-S", "100abc"}, "Bad number for option -S: 100abc !\n"},
                      NumberCase{"NoDigits", {"E", "-L", "all"}, "Bad number for option -L: all !\n"},
                      NumberCase{"BarePrefix", {"E", "-s", "0x"}, "Bad number for option -s: 0x !\n"}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// Each accepted hexadecimal form means what its decimal form means: the same output (range
// report included), the same bytes read back, the same flash afterwards.
TEST(Numbers, HexFormsActAsTheirDecimalValues) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    DemoBoard board("numbers-hex");
    ASSERT_TRUE(WriteBytes(board.File("pattern.bin"), PatternBytes(0x20000, 21)));
    ASSERT_TRUE(WriteBytes(board.File("small.bin"), PatternBytes(0x40, 22)));
    ASSERT_EQ(board.Run({"A", "-f", "pattern.bin"}).status, 0);
    // Order matters: the R cases create hex.bin, which later rounds read again, and W writes at
    // 0x10040, inside the range E has just erased (0x10000 to 0x20000, the second half of the
    // pattern). Mixed case is covered by 0X1aBc = 4096 + 2560 + 176 + 12 = 6844.
    struct {
        std::vector<std::string> hex;
        std::vector<std::string> decimal;
        const char* range;  // the range report both give
    } cases[] = {
        {{"R", "-s", "0x100", "-l", "0x40"}, {"R", "-s", "256", "-l", "64"},
         "Start From: 256 (0x100)\nEnd Before: 320 (0x140)\nTotal Byte: 64 (0x40)\n"},
        {{"R", "-S", "0X1aBc", "-L", "0X10"}, {"R", "-S", "6844", "-L", "16"},
         "Start From: 6844 (0x1ABC)\nEnd Before: 6860 (0x1ACC)\nTotal Byte: 16 (0x10)\n"},
        {{"R", "-s", "+0x0000200", "-l", "-0x1"}, {"R", "-s", "512", "-l", "-1"},
         "Start From: 512 (0x200)\nEnd Before: 768 (0x300)\nTotal Byte: 256 (0x100)\n"},
        {{"V", "-f", "pattern.bin", "-s", "0x0", "-l", "0x1000"}, {"V", "-f", "pattern.bin", "-s", "0", "-l", "4096"},
         "Start From: 0 (0x0)\nEnd Before: 4096 (0x1000)\nTotal Byte: 4096 (0x1000)\n"},
        {{"E", "-s", "0x10000", "-l", "0x10000"}, {"E", "-s", "65536", "-l", "65536"},
         "Start From: 65536 (0x10000)\nEnd Before: 131072 (0x20000)\nTotal Byte: 65536 (0x10000)\n"},
        {{"W", "-f", "small.bin", "-s", "0x10040"}, {"W", "-f", "small.bin", "-s", "65600"},
         "Start From: 65600 (0x10040)\nEnd Before: 65664 (0x10080)\nTotal Byte: 64 (0x40)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex[1] + " " + c.hex[2] + " " + c.hex.back());
        const std::vector<uint8_t> before = board.ImageBytes();
        std::vector<std::string> hexArgs = c.hex, decimalArgs = c.decimal;
        // Both runs read into the same file name, so that the name cannot make their outputs
        // differ. The second run overwrites the first one's data, which is why hexBytes is taken
        // in between.
        if (c.hex[0] == "R") {
            hexArgs.insert(hexArgs.end(), {"-f", "hex.bin"});
            decimalArgs.insert(decimalArgs.end(), {"-f", "hex.bin"});
        }
        const RunResult hex = board.Run(hexArgs);
        const std::vector<uint8_t> hexBytes = ReadBytes(board.File("hex.bin"));
        const std::vector<uint8_t> hexImage = board.ImageBytes();
        // E and W change the flash, so the decimal run must start from the same image as the
        // hexadecimal one. Otherwise its result could be left over from the first run.
        if (c.hex[0] == "E" || c.hex[0] == "W") {
            ASSERT_TRUE(WriteBytes(board.Image(), before));
        }
        const RunResult decimal = board.Run(decimalArgs);
        EXPECT_EQ(hex.status, 0) << hex.out;
        EXPECT_EQ(hex.out, decimal.out);
        EXPECT_NE(hex.out.find(c.range), std::string::npos) << hex.out;
        EXPECT_EQ(hexBytes, ReadBytes(board.File("hex.bin")));
        EXPECT_EQ(hexImage, board.ImageBytes());
        // Two runs that both did nothing would also leave equal images; this shows that the
        // command really changed the flash.
        if (c.hex[0] == "E" || c.hex[0] == "W") {
            EXPECT_NE(hexImage, before);
        }
        EXPECT_EQ(board.Faults(), "");
    }
}

}  // namespace
