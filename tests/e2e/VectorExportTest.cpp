// Driver=svf: the exported file's form (header, determinism, what it refuses), how it is put in
// place, and the XSVF form played by a small XSVF player on the simulated board in-process, whose
// chip image afterwards is compared with the data file.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cable/BitBangCable.h"
#include "cable/CableConfig.h"
#include "cable/TapState.h"
#include "platform/Pause.h"
#include "sim/SimPortIo.h"
#include "support/DemoBoard.h"

namespace {

#define REQUIRE_DEMO() \
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board"

// The first `count` bytes of the chip in data-file order (the demo's data bus is byte-swapped).
std::vector<uint8_t> ChipBytes(const DemoBoard& board, size_t count) {
    const std::vector<uint8_t> image = board.ImageBytes();
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count && (i ^ 1) < image.size(); ++i) bytes.push_back(image[i ^ 1]);
    return bytes;
}

// A board whose file export goes to `file`.
void Export(DemoBoard& board, const std::string& file) {
    board.Set("Cable", "Driver", "svf");
    board.Set("Cable", "File", file);
    board.Set("Flash", "EraseDelay", "60");
    board.Set("Simulator", "EraseTime", "50");
}

// A small XSVF player after the published instruction set (the subset the exporter writes, plus
// XSIR2 and XCOMMENT): it walks the TAP of a cable by TMS paths it finds itself, shifts, compares
// TDO under XTDOMASK (XREPEAT 0: the first mismatch fails) and waits XRUNTEST microseconds in
// Run-Test/Idle after each scan.
class XsvfPlayer {
public:
    explicit XsvfPlayer(JtagCable& jtag) : cable(jtag) {}

    // Empty when the file played to XCOMPLETE, else what went wrong.
    std::string Play(const std::vector<uint8_t>& file) {
        bytes = &file;
        at = 0;
        for (;;) {
            if (at >= file.size()) return "no XCOMPLETE";
            const uint8_t code = file[at++];
            switch (code) {
                case 0x00:  // XCOMPLETE
                    return {};
                case 0x01:  // XTDOMASK
                    mask = Vector(sdrSize);
                    break;
                case 0x02:  // XSIR
                case 0x15: {  // XSIR2
                    const int length = code == 0x02 ? Byte() : (Byte() << 8 | Byte());
                    if (!ShiftScan(TapState::ShiftIr, length, Vector(length), nullptr)) return "XSIR shift failed";
                    break;
                }
                case 0x03:  // XSDR: compared with the last expected TDO
                case 0x09: {  // XSDRTDO
                    const std::vector<uint8_t> tdi = Vector(sdrSize);
                    if (code == 0x09) expected = Vector(sdrSize);
                    if (!ShiftScan(TapState::ShiftDr, sdrSize, tdi, &expected))
                        return "TDO mismatch in the data scan at byte " + std::to_string(at);
                    break;
                }
                case 0x04:  // XRUNTEST
                    runTestUs = Word();
                    break;
                case 0x07:  // XREPEAT
                    Byte();
                    break;
                case 0x08:  // XSDRSIZE
                    sdrSize = static_cast<int>(Word());
                    break;
                case 0x12:  // XSTATE
                    if (Byte() == 0) {
                        cable.ClockTms(0x1F, 5, false);
                        state = TapState::TestLogicReset;
                    } else {
                        GoTo(TapState::RunTestIdle);
                    }
                    break;
                case 0x13:  // XENDIR
                case 0x14:  // XENDDR
                    if (Byte() != 0) return "only Run-Test/Idle as the end state";
                    break;
                case 0x16:  // XCOMMENT
                    while (at < file.size() && file[at] != 0) ++at;
                    ++at;
                    break;
                default:
                    return "unknown XSVF instruction " + std::to_string(code);
            }
            if (at > file.size()) return "file ends inside an instruction";
        }
    }

    int scans = 0;

private:
    uint8_t Byte() { return at < bytes->size() ? (*bytes)[at++] : (at++, uint8_t{0}); }
    uint32_t Word() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
        return value;
    }
    // An XSVF vector (most significant byte first) as packed bits, bit 0 shifted first.
    std::vector<uint8_t> Vector(int bits) {
        const size_t count = (static_cast<size_t>(bits) + 7) / 8;
        std::vector<uint8_t> packed(count, 0);
        for (size_t i = 0; i < count; ++i) packed[count - 1 - i] = Byte();
        return packed;
    }
    // The shortest TMS path from the current state to `target`.
    void GoTo(TapState target) {
        while (state != target) {
            std::array<int, kTapStateCount> first{};
            std::array<bool, kTapStateCount> seen{};
            std::vector<TapState> queue{state};
            seen[static_cast<size_t>(state)] = true;
            for (size_t q = 0; q < queue.size(); ++q)
                for (int tms = 0; tms < 2; ++tms) {
                    const TapState next = NextTapState(queue[q], tms);
                    if (seen[static_cast<size_t>(next)]) continue;
                    seen[static_cast<size_t>(next)] = true;
                    first[static_cast<size_t>(next)] = q == 0 ? tms : first[static_cast<size_t>(queue[q])];
                    queue.push_back(next);
                }
            const int tms = first[static_cast<size_t>(target)];
            cable.ClockTms(static_cast<uint32_t>(tms), 1, false);
            state = NextTapState(state, tms);
        }
    }
    bool ShiftScan(TapState shift, int count, const std::vector<uint8_t>& tdi, const std::vector<uint8_t>* check) {
        GoTo(shift);
        std::vector<uint8_t> tdo(tdi.size(), 0);
        cable.Shift(count, tdi.data(), tdo.data(), true);
        if (cable.Flush() != 0) return false;
        state = shift == TapState::ShiftIr ? TapState::Exit1Ir : TapState::Exit1Dr;
        GoTo(TapState::RunTestIdle);
        if (runTestUs > 0) cable.Pause(static_cast<int>((runTestUs + 999) / 1000));
        ++scans;
        if (check == nullptr) return true;
        for (size_t i = 0; i < tdo.size(); ++i) {
            const uint8_t care = i < mask.size() ? mask[i] : 0;
            const uint8_t want = i < check->size() ? (*check)[i] : 0;
            if (((tdo[i] ^ want) & care) != 0) return false;
        }
        return true;
    }

    JtagCable& cable;
    const std::vector<uint8_t>* bytes = nullptr;
    size_t at = 0;
    TapState state = TapState::TestLogicReset;
    int sdrSize = 0;
    uint32_t runTestUs = 0;
    std::vector<uint8_t> mask, expected;
};

// Plays `file` on the simulated board of `board` in this process; the board saves its image.
std::string PlayXsvf(DemoBoard& board, const std::vector<uint8_t>& file, int& scans) {
    board.Set("Cable", "Driver", "sim");
    CableConfig config;
    config.driver = CableDriver::Sim;
    config.fcdPath = board.Fcd();
    BitBangCable cable(MakeSimPortIo(config));
    std::string reason;
    if (cable.Open(reason) != 0) return "board: " + reason;
    XsvfPlayer player(cable);
    std::string outcome = player.Play(file);
    scans = player.scans;
    cable.Release();
    if (cable.Persist(reason) != 0 && outcome.empty()) outcome = "image: " + reason;
    cable.Close();
    SetPausePort(nullptr);
    return outcome;
}

TEST(VectorExport, XsvfPlayedOnTheBoardWritesTheImageAndFailsOnABoardThatReadsOtherwise) {
    REQUIRE_DEMO();
    const std::vector<uint8_t> data = PatternBytes(4096, 3);
    DemoBoard board("xsvf-play");
    Export(board, "out.xsvf");
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), data));
    const RunResult run = board.Run({"A", "-v", "-f", "data.bin", "-s", "0x2000"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("[Write XSVF File]"), std::string::npos) << run.out;
    const std::vector<uint8_t> xsvf = ReadBytes(board.File("out.xsvf"));
    ASSERT_FALSE(xsvf.empty());
    EXPECT_EQ(xsvf.back(), 0x00);  // XCOMPLETE
    EXPECT_TRUE(board.ImageBytes().empty());  // the export drove nothing

    int scans = 0;
    EXPECT_EQ(PlayXsvf(board, xsvf, scans), "");
    EXPECT_GT(scans, 4096);
    const std::vector<uint8_t> chip = ChipBytes(board, 0x2000 + data.size());
    ASSERT_EQ(chip.size(), 0x2000 + data.size());
    EXPECT_EQ(std::vector<uint8_t>(chip.begin() + 0x2000, chip.end()), data);
    EXPECT_EQ(board.Faults(), "");

    DemoBoard stuck("xsvf-play-stuck");
    stuck.Set("Simulator", "StuckLine", "D3,1");
    EXPECT_NE(PlayXsvf(stuck, xsvf, scans).find("TDO mismatch"), std::string::npos);
}

TEST(VectorExport, XsvfBlankCheckPassesAfterTheEraseAndFailsOnALineStuckLow) {
    REQUIRE_DEMO();
    DemoBoard board("xsvf-blank");
    Export(board, "erase.xsvf");
    const RunResult run = board.Run({"E", "-v", "-s", "0x2000", "-l", "0x2000"});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::vector<uint8_t> xsvf = ReadBytes(board.File("erase.xsvf"));
    // The board holds zeros before: the played erase and blank check leave the block erased.
    ASSERT_TRUE(WriteBytes(board.Image(), std::vector<uint8_t>(DemoBoard::kFlashSize, 0x00)));
    int scans = 0;
    EXPECT_EQ(PlayXsvf(board, xsvf, scans), "");
    const std::vector<uint8_t> image = board.ImageBytes();
    ASSERT_GE(image.size(), 0x4000u);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 0x2000, image.begin() + 0x4000), std::vector<uint8_t>(0x2000, 0xFF));
    EXPECT_EQ(image[0x1FFF], 0x00);

    DemoBoard stuck("xsvf-blank-stuck");
    stuck.Set("Simulator", "StuckLine", "D3,0");
    EXPECT_NE(PlayXsvf(stuck, xsvf, scans).find("TDO mismatch"), std::string::npos);
}

TEST(VectorExport, SvfFileHasItsHeaderAndChecksAndIsTheSameForTheSameInputs) {
    REQUIRE_DEMO();
    DemoBoard board("svf-form");
    Export(board, "out.svf");
    board.Set("Flash", "Poll", "toggle");
    board.Set("Flash", "PollWrite", "1");
    board.Set("Cable", "WordWait", "300");
    board.Set("Cable", "Frequency", "2000000");
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), PatternBytes(64, 1)));
    const RunResult first = board.Run({"A", "-v", "-f", "data.bin"});
    ASSERT_EQ(first.status, 0) << first.out;
    const std::string svf = ReadTextFile(board.File("out.svf"));
    std::filesystem::rename(board.File("out.svf"), board.File("first.svf"));
    ASSERT_EQ(board.Run({"A", "-v", "-f", "data.bin"}).status, 0);
    EXPECT_EQ(ReadTextFile(board.File("out.svf")), svf);  // same inputs, same bytes

    for (const char* line : {"// SVF written by bsrflash ", ": command A -v\n", "// FCD file: ", "// Data file: data.bin\n",
                             "// Range: 0x00000000 to 0x00000040 (64 bytes)\n", "// Data CRC-32: 0x",
                             "FREQUENCY 2.0E+06 HZ;\n",
                             // the ID check, with the ID code's care bits
                             "SDR 32 TDI (00000000) TDO (1B6011AB) MASK (FFFFFFFF);\n",
                             // a polled erase waits its limit blindly; a polled word WordWait,
                             // of which the next scan's 224 clocks are a part
                             "RUNTEST 120000 TCK 6.0E-02 SEC;\n", "RUNTEST 376 TCK 1.88E-04 SEC;\n"})
        EXPECT_NE(svf.find(line), std::string::npos) << line;
    // Every verify read is checked: 32 words, and the blank words none.
    size_t checked = 0;
    for (size_t at = svf.find(" TDO ("); at != std::string::npos; at = svf.find(" TDO (", at + 1)) ++checked;
    EXPECT_EQ(checked, 1u + 32u);
}

TEST(VectorExport, RefusesWhatNeedsTheBoardsAnswersAndWritesNothingAfterAFailure) {
    REQUIRE_DEMO();
    DemoBoard board("svf-refuse");
    Export(board, "out.svf");
    ASSERT_TRUE(WriteTextFile(board.File("out.svf"), "old\n"));
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), PatternBytes(16, 2)));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"R", "-f", "back.bin"}, "Command R cannot be written as SVF: nothing comes back from a SVF file, and R reads the flash into a file !"},
        {{"I"}, "Command I cannot be written as SVF"},
        // a failing command leaves the old file as it was
        {{"W", "-f", "data.bin", "-s", "1"}, "Address Not Aligned !"},
        {{"W", "-f", "missing.bin"}, "File open failure !"},
    };
    for (const Case& c : cases) {
        const RunResult run = board.Run(c.args);
        EXPECT_EQ(run.status, 1) << c.args[0] << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_EQ(ReadTextFile(board.File("out.svf")), "old\n");
    }
    EXPECT_FALSE(std::filesystem::exists(board.File("back.bin")));

    // Keys of the driver: a File is needed, numbers must be numbers.
    board.Remove("Cable", "File");
    EXPECT_NE(board.Run({"T"}).out.find("Cable key File is missing"), std::string::npos);
    board.Set("Cable", "File", "out.svf");
    board.Set("Cable", "Frequency", "fast");
    EXPECT_NE(board.Run({"T"}).out.find("Bad Cable Frequency !"), std::string::npos);
    board.Set("Cable", "Frequency", "1000000");
    board.Set("Cable", "File", "no-such-folder/out.svf");
    const RunResult noFolder = board.Run({"T"});
    EXPECT_EQ(noFolder.status, 1);
    EXPECT_NE(noFolder.out.find("Cannot open JTAG port: SVF file no-such-folder/out.svf"), std::string::npos) << noFolder.out;
}

#ifndef _WIN32
TEST(VectorExport, ReplacesAPlantedLinkInsteadOfWritingThroughIt) {
    REQUIRE_DEMO();
    DemoBoard board("svf-link");
    Export(board, "out.svf");
    ASSERT_TRUE(WriteTextFile(board.File("target.txt"), "keep\n"));
    std::filesystem::create_symlink(board.File("target.txt"), board.File("out.svf"));
    ASSERT_EQ(board.Run({"T"}).status, 0);
    EXPECT_EQ(ReadTextFile(board.File("target.txt")), "keep\n");
    EXPECT_FALSE(std::filesystem::is_symlink(board.File("out.svf")));
    EXPECT_NE(ReadTextFile(board.File("out.svf")).find("SIR 8 TDI"), std::string::npos);
}
#endif

}  // namespace
