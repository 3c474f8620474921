// Status polling, skipped blank words and buffered programming through the built tool on the
// simulated demo board: each poll mode on a chip that works, one whose block never finishes,
// one that reports an erase error and one whose word fails to program; buffered writes of both
// command sets; and the keys the FCD reader refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/DemoBoard.h"

namespace {

#define REQUIRE_DEMO()                                               \
    do {                                                             \
        if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board"; \
    } while (0)

const std::string kSuccess = ">>> SUCCESS <<<";

struct Chip {
    const char* name;
    const char* poll;
    bool intel;
};

const Chip kChips[] = {{"toggle", "toggle", false}, {"data", "data", false}, {"status", "status", true}};

// The demo board set up for `chip`: an Intel part takes its program and block erase (after a
// block unlock) from the FCD file.
void Prepare(DemoBoard& board, const Chip& chip) {
    board.Set("Flash", "Poll", chip.poll);
    if (chip.intel) {
        board.Set("Simulator", "CommandSet", "intel");
        board.Set("Flash", "WriteCmd", "0,40");
        board.Set("Flash", "EraseCmd", "0,60,0,D0,0,20,0,D0");
    }
}

// `command` (A, or W after an erase) with -v of `data` at `start`, then R of the same range:
// both succeed with no board fault and the read equals the data.
void ExpectRoundTrip(DemoBoard& board, const std::vector<uint8_t>& data, long start, const char* command = "A") {
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));
    const RunResult a = board.Run({command, "-v", "-f", "in.bin", "-s", std::to_string(start)});
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_NE(a.out.find(kSuccess), std::string::npos) << a.out;
    EXPECT_EQ(board.Faults(), "");
    const RunResult r = board.Run({"R", "-f", "out.bin", "-s", std::to_string(start), "-l", std::to_string(data.size())});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(board.File("out.bin")), data);
}

// Half the words blank: the skipped ones must read back as ones all the same.
std::vector<uint8_t> HalfBlank(size_t count) {
    std::vector<uint8_t> data = PatternBytes(count, 7);
    for (size_t i = 0; i + 1 < count; i += 4) data[i] = data[i + 1] = 0xFF;
    return data;
}

TEST(ProgramModes, EachPollModeWritesAndErasesAWorkingChip) {
    REQUIRE_DEMO();
    for (const Chip& chip : kChips) {
        SCOPED_TRACE(chip.name);
        DemoBoard board(std::string("poll-") + chip.name);
        Prepare(board, chip);
        board.Set("Simulator", "EraseTimeMax", "900");  // each block its own time below the limit
        board.Set("Flash", "EraseDelay", "1000");
        board.Set("Flash", "PollWrite", "1");
        ExpectRoundTrip(board, HalfBlank(3000), 0x20000);
        const RunResult e = board.Run({"E", "-v", "-s", "0", "-l", "16384"});
        EXPECT_EQ(e.status, 0) << e.out;
        EXPECT_EQ(board.Faults(), "");
    }
}

// The failures each mode tells: a block that is still busy when EraseDelay runs out, a chip
// that gives up (DQ5, or the status register's error bits), a word that does not program.
TEST(ProgramModes, FailuresNameTheBlockOrAddressAndFailTheCommand) {
    REQUIRE_DEMO();
    struct Case {
        const Chip& chip;
        std::vector<std::pair<std::string, std::string>> simulator;  // [Simulator] keys
        std::vector<std::string> args;
        const char* message;
        const char* failure;
    };
    const Chip& toggle = kChips[0];
    const Chip& data = kChips[1];
    const Chip& status = kChips[2];
    const std::vector<std::pair<std::string, std::string>> neverEnds = {{"FailErase", "6100"}, {"EraseTimeMax", "5000"}};
    const std::vector<std::pair<std::string, std::string>> givesUp = {{"FailErase", "6100"}, {"EraseTimeMax", "550"}};
    const std::vector<std::pair<std::string, std::string>> badWord = {{"FailProgram", "20010"}, {"ProgramTimeMax", "40"}};
    const std::vector<std::string> erase = {"E", "-s", "24576", "-l", "8192"};  // block 3 alone
    const std::vector<std::string> write = {"A", "-f", "in.bin", "-s", "131072"};
    const Case cases[] = {
        {toggle, neverEnds, erase, "Erase failure at block 3 (0x6000): timeout after 600 ms !", "JTAG Flash erase failure !"},
        {data, neverEnds, erase, "Erase failure at block 3 (0x6000): timeout after 600 ms !", "JTAG Flash erase failure !"},
        {status, neverEnds, erase, "Erase failure at block 3 (0x6000): timeout after 600 ms !", "JTAG Flash erase failure !"},
        {toggle, givesUp, erase, "Erase failure at block 3 (0x6000): the chip reports a failure (DQ5) !", "JTAG Flash erase failure !"},
        {data, givesUp, erase, "Erase failure at block 3 (0x6000): the chip reports a failure (DQ5) !", "JTAG Flash erase failure !"},
        {status, givesUp, erase, "Erase failure at block 3 (0x6000): status 0xA0 (erase error) !", "JTAG Flash erase failure !"},
        {toggle, badWord, write, "Program failure at 131088 (0x20010): the chip reports a failure (DQ5) !", "JTAG Flash write failure !"},
        {data, badWord, write, "Program failure at 131088 (0x20010): the chip reports a failure (DQ5) !", "JTAG Flash write failure !"},
        {status, badWord, write, "Program failure at 131088 (0x20010): status 0x90 (program error) !", "JTAG Flash write failure !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip.name) + ": " + c.message);
        DemoBoard board("poll-fail");
        Prepare(board, c.chip);
        board.Set("Flash", "PollWrite", "1");
        for (const auto& [key, value] : c.simulator) board.Set("Simulator", key, value);
        ASSERT_TRUE(WriteBytes(board.File("in.bin"), std::vector<uint8_t>(64, 0x00)));
        const RunResult run = board.Run(c.args);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(std::string(c.message) + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(c.failure), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(kSuccess), std::string::npos) << run.out;
    }
}

// Buffered programming through both command sets' write buffers, lines of 16 and 32 words, on
// data that is half blank, and on a range that starts and ends inside a buffer line: no abort,
// no fault.
TEST(ProgramModes, BufferedProgrammingOfBothCommandSets) {
    REQUIRE_DEMO();
    for (const Chip& chip : kChips) {
        for (const char* words : {"16", "32"}) {
            SCOPED_TRACE(std::string(chip.name) + " buffer of " + words + " words");
            DemoBoard board("buffer");
            Prepare(board, chip);
            board.Set("Simulator", "BufferSize", words);
            board.Set("Flash", "Program", "buffer");
            board.Set("Flash", "BufferSize", std::to_string(2 * std::stoi(words)));
            ExpectRoundTrip(board, HalfBlank(2050), 0x20000);
            if (chip.intel) continue;  // its blocks power up locked: only A (unlock, erase) writes
            // A range that begins inside a block, which A would leave alone: erased first.
            EXPECT_EQ(board.Run({"E", "-s", "196608", "-l", "65536"}).status, 0);
            ExpectRoundTrip(board, PatternBytes(2050, 3), 0x30006, "W");
        }
    }
}

// Without the keys the tool programs blind, and a skipped blank word leaves its neighbours as
// written; SkipBlank=0 programs every word.
TEST(ProgramModes, SkipBlankCanBeTurnedOff) {
    REQUIRE_DEMO();
    for (const char* skip : {"1", "0"}) {
        SCOPED_TRACE(skip);
        DemoBoard board("skip");
        board.Set("Flash", "SkipBlank", skip);
        ExpectRoundTrip(board, HalfBlank(1000), 0x10000);
    }
}

TEST(ProgramModes, KeysTheFcdReaderRefuses) {
    REQUIRE_DEMO();
    struct Case {
        std::vector<std::pair<std::string, std::string>> keys;
        const char* message;
    };
    const Case cases[] = {
        {{{"Poll", "dq7"}}, "Unknown Flash Poll Mode (none, toggle, data, status) ! - Poll=dq7"},
        {{{"PollWrite", "yes"}}, "Bad Flash Switch ! - PollWrite=yes"},
        {{{"SkipBlank", "2"}}, "Bad Flash Switch ! - SkipBlank=2"},
        {{{"PollWrite", "1"}}, "Flash Write Poll Needs Poll ! - PollWrite=1"},
        {{{"Program", "page"}}, "Unknown Flash Program Mode (word, buffer) ! - Program=page"},
        {{{"WordProgramTime", "fast"}}, "Bad Flash Typical Time (a whole number) ! - WordProgramTime=fast"},
        {{{"BlockEraseTime", "-5"}}, "Bad Flash Typical Time (a whole number) ! - BlockEraseTime=-5"},
        {{{"Program", "buffer"}, {"BufferSize", "64"}}, "Buffer Program Needs Poll (toggle, data or status) ! - Program=buffer"},
        {{{"Program", "buffer"}, {"Poll", "toggle"}}, "Bad Flash Buffer Size (bytes, a power of two of two words or more) ! - BufferSize="},
        {{{"Program", "buffer"}, {"Poll", "toggle"}, {"BufferSize", "48"}}, "- BufferSize=48"},
        {{{"Program", "buffer"}, {"Poll", "toggle"}, {"BufferSize", "2"}}, "- BufferSize=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        DemoBoard board("refused");
        for (const auto& [key, value] : c.keys) board.Set("Flash", key, value);
        const RunResult run = board.Run({"T"});
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    }
}

}  // namespace
