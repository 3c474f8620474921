// Runs where the files cannot be written whole: a file-size limit (as a full disk behaves for
// the run) or a name with no room for a temporary file beside it. Nothing the user had is lost,
// and a run that could not keep its result fails.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/DemoBoard.h"

namespace {

const std::string kSuccess = "\n>>> SUCCESS <<<\n";
const std::string kStop = "*** STOP ***\n";

// bsrflash with `args` and the board's FCD, under a file-size limit of `kib` KiB (SIGXFSZ
// ignored, so a write past the limit fails with EFBIG as on a full disk).
RunResult RunLimited(DemoBoard& board, int kib, std::vector<std::string> args) {
    args.insert(args.end(), {"-c", board.Fcd()});
    // ulimit -f counts 512-byte blocks in dash and 1024-byte blocks in bash; the limits used
    // here hold for either.
    std::vector<std::string> shell = {"-c", "ulimit -f " + std::to_string(kib) + " && trap '' XFSZ && exec \"$0\" \"$@\"",
                                      BSRFLASH_BINARY};
    shell.insert(shell.end(), args.begin(), args.end());
    return RunBinary("/bin/sh", shell, board.File("."));
}

// The output ends with `before`, then the failed save of `image` (its temporary file beside it
// could not be written for `reason`) and the stop.
bool EndsWithSaveFailure(const std::string& out, const std::string& before, const std::string& image,
                         const std::string& reason) {
    const std::string head = before + "\nCannot keep the flash contents: cannot write flash image " + image + ".part";
    const std::string tail = ": " + reason + " !\n" + kStop;
    const size_t at = out.rfind(head);
    return at != std::string::npos && out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0 &&
           out.size() - tail.size() == at + head.size() + 6;  // the six characters of the temporary name
}

// The simulated board saves its image at the end of the run; a save that fails is the run's
// failure, with the reason, and the image keeps its old contents.
TEST(FullDisk, ImageThatCannotBeSavedFailsTheRun) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    DemoBoard board("image-save-fails");
    ASSERT_EQ(board.Run({"T"}).status, 0);  // makes the erased image
    const std::vector<uint8_t> erased = board.ImageBytes();
    ASSERT_EQ(erased.size(), static_cast<size_t>(DemoBoard::kFlashSize));
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), PatternBytes(1024, 1)));
    const std::vector<std::string> entries = board.Entries();

    // 1 MiB at most (512 KiB under dash): the BSDL work files fit, a 2 MiB image does not.
    const RunResult r = RunLimited(board, 1024, {"W", "-f", "data.bin"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find(kSuccess), std::string::npos);
    EXPECT_TRUE(EndsWithSaveFailure(r.out, "OK  \n", board.Image(), "File too large")) << r.out;
    EXPECT_EQ(board.ImageBytes(), erased);
    EXPECT_EQ(board.Entries(), entries) << "no temporary file left";
    EXPECT_NE(ReadTextFile(board.Log()).find("image not saved: cannot write flash image"), std::string::npos);

    // Without the limit the same run succeeds.
    const RunResult ok = board.Run({"W", "-f", "data.bin"});
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_NE(board.ImageBytes(), erased);
}

TEST(FullDisk, ImageWithoutRoomForATemporaryNameFailsTheRun) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    DemoBoard board("image-long-name");
    const std::string image = board.File(std::string(250, 'i'));
    board.Set("Simulator", "Image", image);
    const std::vector<uint8_t> erased(DemoBoard::kFlashSize, 0xFF);
    ASSERT_TRUE(WriteBytes(image, erased));
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), PatternBytes(64, 2)));
    const RunResult r = board.Run({"W", "-f", "data.bin"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find(kSuccess), std::string::npos);
    EXPECT_TRUE(EndsWithSaveFailure(r.out, "", image, "File name too long")) << r.out;
    EXPECT_EQ(ReadBytes(image), erased);
    // A run that changes nothing has nothing to save and succeeds.
    EXPECT_EQ(board.Run({"V", "-f", "data.bin"}).status, 1);
    EXPECT_EQ(board.Run({"R", "-f", "back.bin"}).status, 0);
}

// The emulated cables save the board's image too: a save that fails is the run's failure there as
// well, with the reason and the old image kept (and the log noting it).
struct EmulatedCable {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
};

class FullDiskCables : public ::testing::TestWithParam<EmulatedCable> {};

TEST_P(FullDiskCables, ImageThatCannotBeSavedFailsTheRun) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    DemoBoard board(std::string("image-long-name-") + GetParam().name);
    for (const auto& [key, value] : GetParam().keys) board.Set("Cable", key, value);
    const std::string image = board.File(std::string(250, 'i'));
    board.Set("Simulator", "Image", image);
    const std::vector<uint8_t> erased(DemoBoard::kFlashSize, 0xFF);
    ASSERT_TRUE(WriteBytes(image, erased));
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), PatternBytes(64, 5)));
    const RunResult r = board.Run({"W", "-f", "data.bin"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find(kSuccess), std::string::npos);
    EXPECT_TRUE(EndsWithSaveFailure(r.out, "OK  \n", image, "File name too long")) << r.out;
    EXPECT_EQ(ReadBytes(image), erased);
    EXPECT_NE(ReadTextFile(board.Log()).find("image not saved: cannot write flash image"), std::string::npos)
        << ReadTextFile(board.Log());
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, FullDiskCables,
    ::testing::Values(EmulatedCable{"ftdi", {{"Driver", "ftdi-sim"}}}, EmulatedCable{"jlink", {{"Driver", "jlink-sim"}}},
                      EmulatedCable{"dap", {{"Driver", "cmsis-dap-sim"}}},
                      EmulatedCable{"gpio",
                                    {{"Driver", "gpio-sim"}, {"Tck", "11"}, {"Tms", "25"}, {"Tdi", "10"}, {"Tdo", "9"}}},
                      EmulatedCable{"xvc", {{"Driver", "xvc-sim"}}}),
    [](const ::testing::TestParamInfo<EmulatedCable>& info) { return std::string(info.param.name); });

// Where no new file fits beside R's target (a name near the length limit), R writes the target
// in place; on a full disk the room is made before a byte of it changes, so the old file stays.
TEST(FullDisk, ReadInPlaceWithoutRoomKeepsTheOldFile) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    DemoBoard board("read-in-place-full");
    ASSERT_EQ(board.Run({"T"}).status, 0);  // makes the image
    const std::string target = board.File(std::string(250, 'r'));
    const std::vector<uint8_t> old = PatternBytes(1000, 3);
    ASSERT_TRUE(WriteBytes(target, old));

    // 128 KiB at most (64 KiB under dash); the read takes 192 KiB.
    const RunResult r = RunLimited(board, 128, {"R", "-l", "0x30000", "-f", target});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find(kSuccess), std::string::npos);
    const std::string tail = "File write failure ! - " + target + ": File too large\n" + kStop;
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(ReadBytes(target), old);

    // Without the limit the same read replaces the contents in place.
    const RunResult ok = board.Run({"R", "-l", "0x30000", "-f", target});
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_EQ(ReadBytes(target), std::vector<uint8_t>(0x30000, 0xFF));
}

}  // namespace
