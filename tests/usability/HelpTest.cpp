// --help and --version of both programs, and the option numbers, through the binaries.
#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include "support/ExpectedTexts.h"
#include "support/RunBinary.h"

namespace {

const std::string kHelpText = kBannerText + kUsageText +
                              "Numbers for -S and -L: decimal, or hexadecimal after 0x.\n"
                              "See bsrflash(1) (man bsrflash) for the FCD file, the exit statuses and examples.\n";

const std::string kVersionText =
    "Flash Programming Tool via IEEE1149.1 BSR (Version 0.8a)\nbsrflash " BSRFLASH_BUILD_VERSION "\n";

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
        WriteTextFile(dir.File("default.fcd"), ReadTextFile(data + "/board.fcd") +
                                                   "\n[Cable]\nDriver=sim\n[Simulator]\nLog=board.log\n");
    }
    ScratchDir dir;
};

TEST(Help, PrintsUsageAndExitsWithoutReadingAFile) {
    BoardFolder folder;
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
    EXPECT_NE(FilesIn(folder.dir.path()), before);
}

TEST(Help, OnlyAsTheFirstArgument) {
    ScratchDir dir("help-later");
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
    const char* name;
    std::vector<std::string> args;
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

}  // namespace
