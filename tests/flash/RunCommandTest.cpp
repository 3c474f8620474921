// The commands in-process on the programmer, with the small board behind its cable: file and
// buffer handling, the order of failures and what reaches the flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FakeBoard.h"
#include "app/RunCommand.h"
#include "app/RunOptions.h"
#include "setup/FlashProgrammer.h"

namespace {

namespace fs = std::filesystem;

// A file that is missing or can't be opened gives an empty vector, so a comparison with expected
// bytes fails instead of throwing.
std::vector<uint8_t> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Truncation drops earlier contents, so a test may reuse a name; an empty vector leaves an empty
// file.
void Put(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each test works on the global flashProgrammer and runOptions, so SetUp puts both into a known
// state before the test body. Tests may change single settings afterwards, as long as they do so
// before calling Run.
class CommandRig : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs out of each other's directory; a
        // leftover with the same name is removed before use.
        dir = fs::path(testing::TempDir()) /
              ("flash-cmd-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Swallows whatever attaching the board prints. Output() below has to end this capture,
        // because the test framework allows just one stdout capture at a time and Run starts its
        // own.
        testing::internal::CaptureStdout();
        FakeBoard::Attach(flashProgrammer, board, 2, 10);
        // With no command cycles before a write and one cycle per erase, the tests can count bus
        // cycles directly: one for each word written and one for each block erased.
        flashProgrammer.config.writeCycleCount = 0;
        flashProgrammer.config.eraseCycleCount = 1;
        flashProgrammer.config.eraseAddr = {0, 0, 0, 0, 0, 0, 0, 0};
        flashProgrammer.config.eraseData = {0x30, 0, 0, 0, 0, 0, 0, 0};
        flashProgrammer.config.eraseBlocks = {};
        // Eight blocks of 256 bytes, beginning at 0, 256, 512, 768 and so on up to 1792.
        flashProgrammer.config.eraseBlocks[0] = {8, 256};
        Output();
        runOptions = RunOptions{};
    }
    void TearDown() override {
        runOptions = RunOptions{};
        fs::remove_all(dir);
    }
    // Ends the capture in progress, so one must have been started. The flush moves text still held
    // in stdio's buffer into the capture.
    static std::string Output() {
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
    // Runs `command` with the data file `file` and returns what it printed after the device
    // check.
    std::string Run(char command, const std::string& file, int start, int length, int& status) {
        // The verify option is not set here: it keeps the value the test gave it, also from one
        // Run to the next.
        runOptions.command = command;
        runOptions.dataPath = (dir / file).string();
        runOptions.start = start;
        runOptions.length = length;
        testing::internal::CaptureStdout();
        status = RunCommand();
        std::string out = Output();
        const std::string checked = "NO ID code available\n";
        const size_t at = out.find(checked);
        // Without the device check's line the whole output is returned, so a message printed by a
        // command that stops earlier still reaches the test.
        return at == std::string::npos ? out : out.substr(at + checked.size());
    }
    // Shows whether a command left an extra file behind. Directory order is unspecified, so a test
    // expecting several names has to sort them.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path dir;
    FakeBoard* board = nullptr;
};

// The end is exclusive: start 0 plus length 200 gives 200, or 0xC8.
constexpr const char* kRange0To200 =
    "Start From: 0 (0x0)\nEnd Before: 200 (0xC8)\nTotal Byte: 200 (0xC8)\n";

TEST_F(CommandRig, WriteAndAutoWithAShortFileFailBeforeTheFlashIsTouched) {
    // Half of the 200 bytes asked for, so the failure comes from the file's contents running out
    // and not from opening it.
    Put(dir / "in.bin", std::vector<uint8_t>(100, 0x00));
    for (char command : {'W', 'A', 'V'}) {
        int status = 0;
        const int before = board->boundaryUpdates;
        const std::string out = Run(command, "in.bin", 0, 200, status);
        EXPECT_EQ(status, 1) << command;
        EXPECT_EQ(out, std::string(kRange0To200) + "File read failure !\n") << command;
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
    // Length -1 takes the size of the file: 300 bytes from 512 end before 812. The lower-case
    // letter has to work like the capital.
    const std::string out = Run('a', "in.bin", 512, -1, status);
    EXPECT_EQ(out.substr(0, out.find("\n[Write]")),
              "Start From: 512 (0x200)\nEnd Before: 812 (0x32C)\nTotal Byte: 300 (0x12C)\n"
              "\n[Erase]\nOK\n");
    // blocks 512 and 768 begin in the range: their word indices 256 and 384
    ASSERT_GE(board->cycles.size(), 2u);
    EXPECT_EQ(board->cycles[0], (WriteCycleSeen{256, 0xFFFF}));
    EXPECT_EQ(board->cycles[1], (WriteCycleSeen{384, 0xFFFF}));
    // Two erase cycles, then 300 bytes as 150 two-byte words. Block 768 is erased whole although
    // the range stops inside it at 812.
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
    // Start 3 is no multiple of the two-byte word. Length -3 fails before the [Read] heading is
    // printed, the other two after it.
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
        // Skips the range lines, which differ from case to case, by cutting just after the newline
        // that ends the "Total Byte" line.
        EXPECT_EQ(out.substr(out.find("Total Byte"))
                      .substr(out.substr(out.find("Total Byte")).find('\n') + 1),
                  c.tail);
        EXPECT_EQ(Bytes(dir / "keep.bin"), old);
        EXPECT_EQ(Entries(), std::vector<std::string>{"keep.bin"});
    }

    // A file that cannot be written fails at the file, before the flash is read.
    for (const std::string target : {"no-dir/out.bin", "."}) {
        // The first target lies in a directory that doesn't exist, the second is the test
        // directory itself. Neither output may contain a [Read] heading.
        int status = 0;
        const std::string out = Run('R', target, 0, 16, status);
        EXPECT_EQ(status, 1) << target;
        EXPECT_EQ(out, "Start From: 0 (0x0)\nEnd Before: 16 (0x10)\nTotal Byte: 16 (0x10)\n"
                       "File open failure !\n")
            << target;
    }
    fs::permissions(dir / "keep.bin", fs::perms::owner_read);
    // Some users, such as root, can write despite a read-only mode, and then the failure can't be
    // provoked. Mode r+b doesn't truncate, so the probe leaves the old bytes in place.
    if (std::FILE* probe = std::fopen((dir / "keep.bin").c_str(), "r+b")) {
        std::fclose(probe);  // running with rights that ignore the mode
    } else {
        int status = 0;
        const std::string out = Run('R', "keep.bin", 0, 16, status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(out.find("File open failure !\n"), std::string::npos);
        EXPECT_EQ(Bytes(dir / "keep.bin"), old);
    }
    fs::permissions(dir / "keep.bin", fs::perms::owner_read | fs::perms::owner_write);

    // Success: the file holds the read and nothing else is left.
    board->memory[0] = 0x12;
    // The board's memory is indexed by byte, unlike the word indices in its recorded cycles.
    board->memory[1] = 0x34;
    int status = 0;
    runOptions.verify = true;
    Run('R', "keep.bin", 0, 6, status);
    EXPECT_EQ(status, 0);
    // Six bytes replace the old five; the four that were never set read as 0xFF.
    EXPECT_EQ(Bytes(dir / "keep.bin"), (std::vector<uint8_t>{0x12, 0x34, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"keep.bin"});
}

TEST_F(CommandRig, ReadKeepsLinksModesAndDevices) {
    Put(dir / "real.bin", {9, 9});
    fs::permissions(dir / "real.bin", fs::perms::owner_read | fs::perms::owner_write);
    // The relative target is resolved from the link's own directory, so it names the real.bin
    // beside it.
    fs::create_symlink("real.bin", dir / "link.bin");
    int status = 0;
    Run('R', "link.bin", 0, 4, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
    // The read went through the link: the target's two old bytes gave way to four from the erased
    // flash.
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
    status = RunCommand();
    Output();
    EXPECT_EQ(status, 0);
    // Had the output been renamed over the path, a regular file would stand here.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(CommandRig, DataFilesOf2GiBOrMoreAreRefused) {
    // The first size is one more than the largest 32-bit int. The second would shrink to 16 if cut
    // to 32 bits, so it shows that the limit is checked on the full size.
    const uintmax_t sizes[] = {uintmax_t{1} << 31, (uintmax_t{1} << 32) + 16};
    for (uintmax_t size : sizes) {
        Put(dir / "huge.bin", {});
        std::error_code error;
        fs::resize_file(dir / "huge.bin", size, error);  // sparse
        // Skipping leaves the whole test, including the remaining size; TearDown still removes the
        // directory.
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

TEST_F(CommandRig, GetFileSizeKeepsThePosition) {
    Put(dir / "f.bin", std::vector<uint8_t>(1234, 7));
    std::FILE* file = std::fopen((dir / "f.bin").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, 100, SEEK_SET), 0);
    // The size counts from the start of the file, not the 1134 bytes left after position 100, and
    // measuring it must put the position back for the caller.
    EXPECT_EQ(GetFileSize(file), 1234);
    EXPECT_EQ(std::ftell(file), 100);
    std::fclose(file);
}

TEST_F(CommandRig, UnknownLetterAndTestCommand) {
    int status = 0;
    EXPECT_EQ(Run('x', "none", 0, -1, status), "Unknown command !\n");
    // An unknown letter gives -1, which sets it apart from the 1 of a command that failed.
    EXPECT_EQ(status, -1);
    const int before = board->boundaryUpdates;
    // The test command succeeds although no file called "none" exists, so it needs no data file,
    // and it adds no boundary updates.
    EXPECT_EQ(Run('t', "none", 0, -1, status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(board->boundaryUpdates, before);
}

}  // namespace
