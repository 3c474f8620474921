// The status polls against the simulated chip, whose program and erase end at a random point
// between two reads ([Simulator] FinishSpread, FinishSeed): good writes of every mode pass across
// status-bit patterns and finish points, and a chip that gives up, aborts a buffer, has no buffer,
// never ends or has a data line at fault still fails the command. The proof of a write is the
// simulated chip's image file, read after the run; the tool's own verify is never asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/RecordingSink.h"
#include "cable/BitBangCable.h"
#include "setup/FlashProgrammer.h"
#include "sim/SimPortIo.h"
#include "support/DemoBoard.h"

namespace {

constexpr int kStart = 0x20000;  // the first 64 KiB block past the boot blocks

// The demo board with its data lines wired straight (flash D j on the device's DQ j), so that
// the image holds the data file's bytes as they are, and the chip's times spread over several
// reads of the scan chain.
class PollBoard {
public:
    explicit PollBoard(const std::string& name) : board(name) {
        const char* straight[16] = {"28", "27", "24", "23", "22", "21", "19", "18",
                                    "17", "16", "14", "13", "12", "11", "9",  "8"};
        for (int j = 0; j < 16; ++j) board.Set("Flash", "D" + std::to_string(j), straight[j]);
        board.Set("Simulator", "FinishSpread", "3000");
    }
    void Set(const std::string& section, const std::string& key, const std::string& value) {
        board.Set(section, key, value);
    }
    // Writes `data` at kStart into an erased chip; the status and what the tool printed.
    int Write(const std::vector<uint8_t>& data, std::string& out) {
        std::filesystem::remove(board.Image());
        RecordingSink sink;
        auto programmer = std::make_unique<FlashProgrammer>();
        if (programmer->Setup(board.Fcd()) != 0) {
            out = sink.Text();
            return -1;
        }
        const int status = programmer->operations.WriteFlash(data.data(), kStart, static_cast<int>(data.size()));
        auto* cable = dynamic_cast<BitBangCable*>(programmer->Cable());
        auto* io = cable != nullptr ? dynamic_cast<SimPortIo*>(cable->Io()) : nullptr;
        faults = io != nullptr && io->Board() != nullptr ? io->Board()->FaultCount() : 0;
        programmer.reset();  // the image is saved
        out = sink.Text();
        return status;
    }
    // Erases the block at kStart.
    int Erase(std::string& out) {
        RecordingSink sink;
        auto programmer = std::make_unique<FlashProgrammer>();
        const int status = programmer->Setup(board.Fcd()) != 0 ? -1 : programmer->operations.EraseFlash(kStart, 0x10000);
        programmer.reset();
        out = sink.Text();
        return status;
    }
    // The chip's bytes over the range written.
    std::vector<uint8_t> Chip(size_t length) const {
        const std::vector<uint8_t> image = board.ImageBytes();
        if (image.size() < kStart + length) return {};
        return {image.begin() + kStart, image.begin() + kStart + static_cast<long>(length)};
    }
    DemoBoard board;
    uint64_t faults = 0;
};

// Random words, then words of all zeros and all ones, then buffer lines of `lineBytes` whose
// last word carries every byte value on DQ7..DQ0 (status bits as data).
std::vector<uint8_t> StatusPatterns(size_t lineBytes, size_t lines) {
    std::vector<uint8_t> data = PatternBytes(1024, 5);
    data.insert(data.end(), 128, 0x00);
    data.insert(data.end(), 128, 0xFF);
    for (size_t v = 0; v < lines; ++v) {
        std::vector<uint8_t> line = PatternBytes(lineBytes, static_cast<unsigned>(v));
        line[lineBytes - 2] = static_cast<uint8_t>(v * 256 / lines);
        line[lineBytes - 1] = static_cast<uint8_t>(~line[lineBytes - 2]);
        data.insert(data.end(), line.begin(), line.end());
    }
    return data;
}

struct Mode {
    const char* name;
    const char* poll;
    bool buffer;
};
const Mode kModes[] = {{"toggle, buffer", "toggle", true},
                       {"data, buffer", "data", true},
                       {"toggle, word", "toggle", false},
                       {"data, word", "data", false}};

// The board set up for `mode`: a chip with a 16-word buffer, the tool filling 32 bytes of it, or
// word programming polled after every word; words of all ones are programmed as well.
void Prepare(PollBoard& board, const Mode& mode) {
    board.Set("Flash", "Poll", mode.poll);
    board.Set("Flash", "SkipBlank", "0");
    board.Set("Simulator", "BufferSize", "16");
    if (mode.buffer) {
        board.Set("Flash", "Program", "buffer");
        board.Set("Flash", "BufferSize", "32");
    } else {
        board.Set("Flash", "PollWrite", "1");
    }
}

TEST(ChipPoller, GoodWritesPassWhereverTheChipFinishes) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    for (const Mode& mode : kModes) {
        // Every byte value at the end of a buffer line; word by word each word is the last.
        const std::vector<uint8_t> data = StatusPatterns(mode.buffer ? 32 : 2, 256);
        for (const char* seed : {"1", "2", "3"}) {
            SCOPED_TRACE(std::string(mode.name) + ", seed " + seed);
            PollBoard board("poll-good");
            Prepare(board, mode);
            board.Set("Simulator", "FinishSeed", seed);
            std::string out;
            EXPECT_EQ(board.Write(data, out), 0) << out;
            EXPECT_EQ(board.faults, 0u);
            EXPECT_EQ(board.Chip(data.size()), data);
        }
    }
}

// A chip that gives up (DQ5), a buffer the chip aborts (the tool's buffer larger than the chip's),
// a chip without a write buffer, a word that never ends, and a data line stuck at 0 (which spoils
// the command cycles, so nothing is programmed): each fails the write with its own reason,
// across finish points.
TEST(ChipPoller, FailuresAreStillCaught) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    const Mode& toggleBuffer = kModes[0];
    const Mode& dataBuffer = kModes[1];
    const Mode& toggleWord = kModes[2];
    const Mode& dataWord = kModes[3];
    using Keys = std::vector<std::pair<std::string, std::string>>;
    const Keys givesUp = {{"FailProgram", "20010"}, {"ProgramTimeMax", "40"}};
    const Keys neverEnds = {{"FailProgram", "20010"}, {"ProgramTimeMax", "10000000"}};
    const Keys noBuffer = {{"BufferSize", "0"}};
    const Keys smallBuffer = {{"BufferSize", "8"}};
    const Keys stuck = {{"StuckLine", "D3,0"}};
    struct Case {
        const Mode& mode;
        Keys simulator;
        const char* message;
    };
    const Case cases[] = {
        {toggleBuffer, givesUp, "Program failure at 131102 (0x2001E): the chip reports a failure (DQ5) !"},
        {dataBuffer, givesUp, "Program failure at 131102 (0x2001E): the chip reports a failure (DQ5) !"},
        {toggleWord, givesUp, "Program failure at 131088 (0x20010): the chip reports a failure (DQ5) !"},
        {dataWord, givesUp, "Program failure at 131088 (0x20010): the chip reports a failure (DQ5) !"},
        {toggleBuffer, smallBuffer, "Program failure at 131102 (0x2001E): write-buffer abort (DQ1) !"},
        {dataBuffer, smallBuffer, "Program failure at 131102 (0x2001E): write-buffer abort (DQ1) !"},
        {toggleBuffer, noBuffer, "Program failure at 131102 (0x2001E): the chip is done but the word reads 0xFFFF, "
                                 "0x010F was written (the buffer was not programmed: does the chip have a write "
                                 "buffer of BufferSize bytes? I shows it) !"},
        {dataBuffer, noBuffer, "Program failure at 131102 (0x2001E): the chip is done but the word reads 0xFFFF"},
        {toggleBuffer, neverEnds, "Program failure at 131102 (0x2001E): timeout after 100 ms !"},
        {dataBuffer, neverEnds, "Program failure at 131102 (0x2001E): timeout after 100 ms !"},
        {toggleWord, stuck, "Program failure at 131072 (0x20000): the chip is done but the word reads 0xFFF7, "
                            "0x0108 was written (a data line that reads 0, or a word that was not erased) !"},
        {dataBuffer, stuck, "Program failure at 131102 (0x2001E): the chip is done but the word reads 0xFFF7, "
                            "0x010F was written"},
    };
    // Two buffers of 16 words; word i is 0x0108 | i (D3 set where the buffers end).
    std::vector<uint8_t> data;
    for (uint8_t i = 0; i < 32; ++i) data.insert(data.end(), {static_cast<uint8_t>(0x08 | i), 0x01});
    for (const Case& c : cases) {
        for (const char* seed : {"1", "2"}) {
            SCOPED_TRACE(std::string(c.mode.name) + ", seed " + seed + ": " + c.message);
            PollBoard board("poll-fail");
            Prepare(board, c.mode);
            board.Set("Simulator", "FinishSeed", seed);
            for (const auto& [key, value] : c.simulator) board.Set("Simulator", key, value);
            std::string out;
            EXPECT_EQ(board.Write(data, out), 1) << out;
            EXPECT_NE(out.find(c.message), std::string::npos) << out;
        }
    }
}

// An Intel chip without a write buffer answers 0xE8 with a command sequence error: the write
// stops there, before the words, which the chip would take as commands (0x40 program, 0x20
// erase); the chip is left as it was.
TEST(ChipPoller, AnIntelChipWithoutBufferStopsTheWriteBeforeTheWords) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    PollBoard board("poll-intel");
    board.Set("Simulator", "CommandSet", "intel");
    board.Set("Flash", "Poll", "status");
    board.Set("Flash", "Program", "buffer");
    board.Set("Flash", "BufferSize", "32");
    const std::vector<uint8_t> data = {0x40, 0x00, 0x00, 0x00, 0x20, 0x00, 0xD0, 0x00};
    std::string out;
    EXPECT_EQ(board.Write(data, out), 1) << out;
    EXPECT_NE(out.find("Program failure at 131072 (0x20000): status 0xB0 (erase error, program error) !"),
              std::string::npos)
        << out;
    EXPECT_EQ(board.Chip(data.size()), std::vector<uint8_t>(data.size(), 0xFF));
    EXPECT_EQ(board.faults, 0u);
}

// DQ7 stuck at 0: the erased word reads 0x..7F, which data polling once took for a chip that
// gave up (DQ5 is set in it). The chip has stopped toggling: the wiring is named instead.
TEST(ChipPoller, AnErasedWordThatReadsWrongNamesTheDataLine) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    for (const char* poll : {"data", "toggle"}) {
        SCOPED_TRACE(poll);
        PollBoard board("poll-stuck");
        board.Set("Flash", "Poll", poll);
        board.Set("Simulator", "StuckLine", "D7,0");
        std::string out;
        EXPECT_EQ(board.Erase(out), 1) << out;
        EXPECT_NE(out.find("Erase failure at block 9 (0x20000): the erased word reads 0xFF7F: DQ7 reads 0, check its "
                           "wiring (I tests the data lines) !\n"),
                  std::string::npos)
            << out;
    }
}

}  // namespace
