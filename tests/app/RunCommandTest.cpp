// The commands in-process on the programmer, with the small board behind its cable: file and
// buffer handling, the order of failures and what reaches the flash.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FakeBoard.h"
#include "app/RunCommand.h"
#include "app/RunOptions.h"
#include "platform/FileSize.h"
#include "setup/FlashProgrammer.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class CommandRig : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(testing::TempDir()) /
              ("flash-cmd-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        testing::internal::CaptureStdout();
        FakeBoard::Attach(flashProgrammer, board, 2, 10);
        flashProgrammer.config.writeCycleCount = 0;
        flashProgrammer.config.eraseCycleCount = 1;
        flashProgrammer.config.eraseAddr = {0, 0, 0, 0, 0, 0, 0, 0};
        flashProgrammer.config.eraseData = {0x30, 0, 0, 0, 0, 0, 0, 0};
        flashProgrammer.config.eraseBlocks = {};
        flashProgrammer.config.eraseBlocks[0] = {8, 256};
        Output();
        runOptions = RunOptions{};
    }
    void TearDown() override {
        runOptions = RunOptions{};
        fs::remove_all(dir);
    }
    static std::string Output() {
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
    // Runs `command` with the data file `file` and returns what it printed after the device
    // check.
    std::string Run(char command, const std::string& file, int start, int length, int& status) {
        runOptions.command = command;
        runOptions.dataPath = (dir / file).string();
        runOptions.start = start;
        runOptions.length = length;
        testing::internal::CaptureStdout();
        status = RunCommand(flashProgrammer);
        std::string out = Output();
        const std::string checked = "NO ID code available\n";
        const size_t at = out.find(checked);
        return at == std::string::npos ? out : out.substr(at + checked.size());
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path dir;
    FakeBoard* board = nullptr;
    std::unique_ptr<FlashProgrammer> programmer = std::make_unique<FlashProgrammer>();
    FlashProgrammer& flashProgrammer = *programmer;
};

constexpr const char* kRange0To200 =
    "Start From: 0 (0x0)\nEnd Before: 200 (0xC8)\nTotal Byte: 200 (0xC8)\n";

TEST_F(CommandRig, WriteAndAutoWithAShortFileFailBeforeTheFlashIsTouched) {
    Put(dir / "in.bin", std::vector<uint8_t>(100, 0x00));
    for (char command : {'W', 'A', 'V'}) {
        int status = 0;
        const int before = board->boundaryUpdates;
        const std::string out = Run(command, "in.bin", 0, 200, status);
        EXPECT_EQ(status, 1) << command;
        EXPECT_EQ(out, std::string(kRange0To200) + "File read failure ! - " + (dir / "in.bin").string() +
                           ": it ends after 100 of 200 bytes\n")
            << command;
        EXPECT_EQ(board->boundaryUpdates, before) << command;
        EXPECT_TRUE(board->cycles.empty()) << command;
    }
}

TEST_F(CommandRig, AutoErasesThenWritesAndVerifies) {
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    Put(dir / "in.bin", data);
    // The fake chip only ever clears bits: an erase command of all ones leaves it as it is, and
    // the commands' addresses are what counts here.
    flashProgrammer.config.eraseData[0] = 0xFFFF;
    int status = 0;
    runOptions.verify = true;
    const std::string out = Run('a', "in.bin", 512, -1, status);
    EXPECT_EQ(out.substr(0, out.find("\n[Write]")),
              "Start From: 512 (0x200)\nEnd Before: 812 (0x32C)\nTotal Byte: 300 (0x12C)\n"
              "\n[Erase]\nOK\n");
    // blocks 512 and 768 begin in the range: their word indices 256 and 384
    ASSERT_GE(board->cycles.size(), 2u);
    EXPECT_EQ(board->cycles[0], (WriteCycleSeen{256, 0xFFFF}));
    EXPECT_EQ(board->cycles[1], (WriteCycleSeen{384, 0xFFFF}));
    EXPECT_EQ(board->cycles.size(), 2u + 150u);
    EXPECT_NE(out.find("\n[Verify]\n"), std::string::npos);
    EXPECT_EQ(out.find("[Blank]"), std::string::npos);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.find("missed"), std::string::npos);
    EXPECT_TRUE(board->faults.empty());
}

TEST_F(CommandRig, ReadReplacesItsFileOnlyAfterSuccess) {
    const std::vector<uint8_t> old{1, 2, 3, 4, 5};
    struct Case {
        int start;
        int length;
        bool verify;
        const char* tail;
    };
    const Case failing[] = {
        {3, 4, false, "\n[Read]\nAddress Not Aligned !\nJTAG Flash read failure !\n"},
        {0, -3, false, "Memory allocate failure !\n"},
        {4096, -1, false, "\n[Read]\nBegin Address TOO Large !\nJTAG Flash read failure !\n"},
    };
    for (const Case& c : failing) {
        Put(dir / "keep.bin", old);
        int status = 0;
        runOptions.verify = c.verify;
        const std::string out = Run('R', "keep.bin", c.start, c.length, status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(out.substr(out.find("Total Byte"))
                      .substr(out.substr(out.find("Total Byte")).find('\n') + 1),
                  c.tail);
        EXPECT_EQ(Bytes(dir / "keep.bin"), old);
        EXPECT_EQ(Entries(), std::vector<std::string>{"keep.bin"});
    }

    // A file that cannot be written fails at the file, before the flash is read.
    for (const auto& [target, reason] : {std::pair<std::string, std::string>{"no-dir/out.bin", "No such file or directory"},
                                         {".", "Is a directory"}}) {
        int status = 0;
        const std::string out = Run('R', target, 0, 16, status);
        EXPECT_EQ(status, 1) << target;
        EXPECT_EQ(out, "Start From: 0 (0x0)\nEnd Before: 16 (0x10)\nTotal Byte: 16 (0x10)\n"
                       "File open failure ! - " + (dir / target).string() + ": " + reason + "\n")
            << target;
    }
    fs::permissions(dir / "keep.bin", fs::perms::owner_read);
    if (std::FILE* probe = std::fopen((dir / "keep.bin").string().c_str(), "r+b")) {
        std::fclose(probe);  // running with rights that ignore the mode
    } else {
        int status = 0;
        const std::string out = Run('R', "keep.bin", 0, 16, status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find("File open failure ! - " + (dir / "keep.bin").string() + ": Permission denied\n"),
                  std::string::npos);
        EXPECT_EQ(Bytes(dir / "keep.bin"), old);
    }
    fs::permissions(dir / "keep.bin", fs::perms::owner_read | fs::perms::owner_write);

    // Success: the file holds the read and nothing else is left.
    board->memory[0] = 0x12;
    board->memory[1] = 0x34;
    int status = 0;
    runOptions.verify = true;
    Run('R', "keep.bin", 0, 6, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Bytes(dir / "keep.bin"), (std::vector<uint8_t>{0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.bin"});
}

#ifndef _WIN32  // symbolic links, mode bits and /dev/null
TEST_F(CommandRig, ReadKeepsLinksModesAndDevices) {
    Put(dir / "real.bin", {9, 9});
    fs::permissions(dir / "real.bin", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real.bin", dir / "link.bin");
    int status = 0;
    Run('R', "link.bin", 0, 4, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
    EXPECT_EQ(Bytes(dir / "real.bin"), std::vector<uint8_t>(4, 0xFF));
    EXPECT_EQ(fs::status(dir / "real.bin").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::string> names = Entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.bin", "real.bin"}));

    // A device is written in place, never replaced.
    runOptions.command = 'R';
    runOptions.dataPath = "/dev/null";
    runOptions.start = 0;
    runOptions.length = 8;
    testing::internal::CaptureStdout();
    status = RunCommand(flashProgrammer);
    Output();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}
#endif

// Where no file can be made beside the target (a name near the length limit, a folder the user
// may not write to) a target that may be written is still written, once the read succeeded.
TEST_F(CommandRig, ReadWritesItsFileWhereNoTemporaryFileFitsBesideIt) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows limits the whole path, not the name, to 260 characters";
#endif
    board->memory[0] = 0x12;
    const std::string longName = std::string(250, 'n');
    for (bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "existing file" : "new file");
        if (exists) Put(dir / longName, {1, 2, 3, 4, 5});
        int status = 0;
        const std::string out = Run('R', longName, 0, 2, status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(Bytes(dir / longName), (std::vector<uint8_t>{0x12, 0xFF}));
        EXPECT_EQ(Entries(), std::vector<std::string>{longName});
        fs::remove(dir / longName);
    }
    // A failed read still leaves the existing file as it was.
    Put(dir / longName, {1, 2, 3});
    int status = 0;
    Run('R', longName, 1, 2, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Bytes(dir / longName), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Entries(), std::vector<std::string>{longName});
}

#ifndef _WIN32  // file owners
// Run with the rights to do so (as under sudo for the parallel port), R keeps the owner of the
// file it replaces, so that its user can still write it.
TEST_F(CommandRig, ReadKeepsTheOwnerOfTheFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the rights to give a file away";
    Put(dir / "owned.bin", {1, 2});
    ASSERT_EQ(chown((dir / "owned.bin").c_str(), 65534, 65534), 0);
    int status = 0;
    Run('R', "owned.bin", 0, 4, status);
    EXPECT_EQ(status, 0);
    struct stat info {};
    ASSERT_EQ(stat((dir / "owned.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(Bytes(dir / "owned.bin"), std::vector<uint8_t>(4, 0xFF));
}
#endif

// A length far beyond the file or the flash (a mistyped -l) is refused without the memory it
// names ever being filled: the buffer's pages are only touched by the data put in them. (The
// peak is a high-water mark, so the first case that fills its buffer shows it.)
#ifndef _WIN32  // peak memory through getrusage
TEST_F(CommandRig, AHugeLengthCostsNoMemoryBeforeItIsRefused) {
    Put(dir / "in.bin", {1, 2, 3, 4});
    const int length = 1 << 30;
    const struct Case {
        char command;
        std::string tail;
    } cases[] = {{'W', "File read failure ! - " + (dir / "in.bin").string() + ": it ends after 4 of 1073741824 bytes\n"},
                 {'V', "File read failure ! - " + (dir / "in.bin").string() + ": it ends after 4 of 1073741824 bytes\n"},
                 {'R', "\n[Read]\nEnd Address TOO Large !\nJTAG Flash read failure !\n"}};
    for (const Case& c : cases) {
        struct rusage before {};
        getrusage(RUSAGE_SELF, &before);
        int status = 0;
        const std::string out = Run(c.command, c.command == 'R' ? "out.bin" : "in.bin", 0, length, status);
        struct rusage after {};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_EQ(status, 1) << c.command;
        EXPECT_EQ(out.substr(out.rfind("(0x40000000)\n") + 13), c.tail) << c.command;
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024) << c.command << ": KiB of peak growth";
    }
}
#endif

// A data file far larger than the flash, without -l: the range is checked against the file's
// size before a byte of it is read, so the file's size costs neither memory nor time.
#ifndef _WIN32  // peak memory through getrusage
TEST_F(CommandRig, AFileFarBeyondTheFlashIsNotReadBeforeItIsRefused) {
    Put(dir / "big.bin", {});
    std::error_code error;
    fs::resize_file(dir / "big.bin", uintmax_t{1} << 30, error);  // sparse
    if (error) GTEST_SKIP() << "no sparse files here";
    for (char command : {'W', 'V', 'A'}) {
        struct rusage before {};
        getrusage(RUSAGE_SELF, &before);
        int status = 0;
        const int updates = board->boundaryUpdates;
        const std::string out = Run(command, "big.bin", 0, -1, status);
        struct rusage after {};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_EQ(status, 1) << command;
        EXPECT_NE(out.find("End Address TOO Large !\n"), std::string::npos) << command << out;
        EXPECT_EQ(board->boundaryUpdates, updates) << command;
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024) << command << ": KiB of peak growth";
    }
}
#endif

TEST_F(CommandRig, DataFilesOf2GiBOrMoreAreRefused) {
    const uintmax_t sizes[] = {uintmax_t{1} << 31, (uintmax_t{1} << 32) + 16};
    for (uintmax_t size : sizes) {
        Put(dir / "huge.bin", {});
        std::error_code error;
        fs::resize_file(dir / "huge.bin", size, error);  // sparse
        if (error) GTEST_SKIP() << "no sparse files here";
        for (char command : {'W', 'V', 'A'}) {
            int status = 0;
            const int before = board->boundaryUpdates;
            const std::string out = Run(command, "huge.bin", 0, -1, status);
            EXPECT_EQ(status, 1);
            EXPECT_EQ(out, "File too large !\n") << command << " " << size;
            EXPECT_EQ(board->boundaryUpdates, before);
        }
        // With a length the file's size does not matter.
        int status = 0;
        Run('V', "huge.bin", 0, 4, status);
        EXPECT_EQ(status, 1) << "zeros in the file, erased flash";
        fs::remove(dir / "huge.bin");
    }
}

// Data lines wired in reverse when `reversed` (line j carries data-file bit 15 - j), else in
// file order.
void WireDataLines(FlashProgrammer& flashProgrammer, bool reversed) {
    for (int j = 0; j < 16; ++j)
        flashProgrammer.pinMap.dataPins[static_cast<size_t>(j)]->portName =
            "D" + std::to_string(reversed ? 15 - j : j);
}

uint8_t Reversed(uint8_t value) {
    uint8_t result = 0;
    for (int k = 0; k < 8; ++k)
        if (value & (1u << k)) result = static_cast<uint8_t>(result | (0x80u >> k));
    return result;
}

TEST_F(CommandRig, PartialLastWordOnReversedDataLines) {
    WireDataLines(flashProgrammer, true);
    // Flash memory is in line order: file byte 1 of a word lands reversed in memory byte 0.
    const uint8_t neighbour = 0x3C;
    board->memory[4] = Reversed(neighbour);
    std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78, 0xA5};
    Put(dir / "in.bin", data);
    int status = 0;
    runOptions.verify = true;
    std::string out = Run('W', "in.bin", 0, -1, status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("missed"), std::string::npos) << out;
    EXPECT_EQ(std::vector<uint8_t>(board->memory.begin(), board->memory.begin() + 6),
              (std::vector<uint8_t>{Reversed(0x34), Reversed(0x12), Reversed(0x78), Reversed(0x56),
                                    Reversed(neighbour), Reversed(0xA5)}));
    EXPECT_TRUE(board->faults.empty());

    std::vector<uint8_t> withNeighbour = data;
    withNeighbour.push_back(neighbour);
    for (int length : {5, 6}) {
        Run('R', "out.bin", 0, length, status);
        EXPECT_EQ(status, 0) << length;
        EXPECT_EQ(Bytes(dir / "out.bin"),
                  std::vector<uint8_t>(withNeighbour.begin(), withNeighbour.begin() + length));
    }

    data[4] = 0xA4;
    Put(dir / "in.bin", data);
    out = Run('V', "in.bin", 0, -1, status);
    EXPECT_EQ(status, 1);
    char line[96];
    std::snprintf(line, sizeof line, "Verify missed at 2 (0x2) + 1 Original:0x%X JTAG:0x%X\n",
                  Reversed(0xA4), Reversed(0xA5));
    EXPECT_EQ(out.substr(out.find("\n[Verify]\n")),
              std::string("\n[Verify]\n") + line + "OK  \nJTAG Flash verify failure !\n");
}

// Only a partial last word on a bus that moves bits is worked on as a whole word (one word
// more on the port); every other range reaches the port exactly as before.
TEST_F(CommandRig, OtherRangesKeepTheirPortTraffic) {
    Put(dir / "in.bin", std::vector<uint8_t>(8, 0xFF));
    struct Case {
        char command;
        bool reversed;
        int length;
        bool sameReversed;
        int sameLength;  // the run whose traffic it must equal
    } cases[] = {
        {'R', false, 5, false, 4}, {'V', false, 5, false, 4}, {'W', false, 5, false, 6},
        {'R', true, 4, false, 4},  {'V', true, 6, false, 6},  {'W', true, 4, false, 4},
        {'R', true, 5, false, 6},  {'V', true, 3, false, 4},  {'W', true, 5, false, 6},
    };
    auto traffic = [&](char command, bool reversed, int length) {
        WireDataLines(flashProgrammer, reversed);
        const long long accesses = board->portAccesses;
        const size_t cycles = board->cycles.size();
        int status = 0;
        Run(command, command == 'R' ? "out.bin" : "in.bin", 0, length, status);
        return std::make_pair(board->portAccesses - accesses, board->cycles.size() - cycles);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.command) + (c.reversed ? " reversed " : " ") +
                     std::to_string(c.length));
        EXPECT_EQ(traffic(c.command, c.reversed, c.length),
                  traffic(c.command, c.sameReversed, c.sameLength));
    }
}

TEST_F(CommandRig, GetFileSizeKeepsThePosition) {
    Put(dir / "f.bin", std::vector<uint8_t>(1234, 7));
    std::FILE* file = std::fopen((dir / "f.bin").string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, 100, SEEK_SET), 0);
    EXPECT_EQ(GetFileSize(file), 1234);
    EXPECT_EQ(std::ftell(file), 100);
    std::fclose(file);
}

TEST_F(CommandRig, UnknownLetterAndTestCommand) {
    int status = 0;
    EXPECT_EQ(Run('x', "none", 0, -1, status), "Unknown command !\n");
    EXPECT_EQ(status, -1);
    const int before = board->boundaryUpdates;
    EXPECT_EQ(Run('t', "none", 0, -1, status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(board->boundaryUpdates, before);
}

}  // namespace
