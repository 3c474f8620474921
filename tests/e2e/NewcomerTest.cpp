// The README's "own board" steps, taken on the example boards as a newcomer takes them: the pin
// listing from a file with [Chain] alone, the wiring with placeholders, T, I and its [Flash] lines
// pasted in, a small R and A -v on a spare block. What the flash holds is checked in the board's
// image (the chip's own view), not through the tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/DemoBoard.h"
#include "support/RunBinary.h"

namespace {

const std::string kSuccess = "\n>>> SUCCESS <<<\n";
const std::string kStop = "*** STOP ***\n";

// An FCD text cut into its sections: the heading and the lines below it, in file order.
struct Section {
    std::string name;
    std::vector<std::string> lines;
};

std::vector<Section> Sections(const std::string& text) {
    std::vector<Section> sections;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() == '[')
            sections.push_back({line.substr(1, line.find(']') - 1), {}});
        else if (!sections.empty() && !line.empty() && line.front() != ';')
            sections.back().lines.push_back(line);
    }
    return sections;
}

std::string Text(const std::vector<Section>& sections) {
    std::string text;
    for (const Section& section : sections) {
        text += "[" + section.name + "]\n";
        for (const std::string& line : section.lines) text += line + "\n";
    }
    return text;
}

std::string Key(const std::string& line) { return line.substr(0, line.find('=')); }
std::string Value(const std::string& line) { return line.substr(line.find('=') + 1); }

bool IsWiring(const std::string& line) {
    static const std::regex wiring("(AddrWidth|DataWidth|A[0-9]+|D[0-9]+|RD|WR|CS)=.*");
    return std::regex_match(line, wiring);
}

// The package pin column of every line of the pin listing ("#  6\tDQ15  8  PIN_INOUT ...").
std::vector<std::string> ListedPins(const std::string& out) {
    std::vector<std::string> pins;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#", 0) != 0) continue;
        std::istringstream words(line.substr(1));
        std::string index, port, pin;
        if (words >> index >> port >> pin) pins.push_back(pin);
    }
    return pins;
}

// The lines of the [Flash] section that I printed.
std::vector<std::string> IdentifiedFlashLines(const std::string& out) {
    const size_t begin = out.find("\n[Flash]\n");
    if (begin == std::string::npos) return {};
    const size_t end = out.find("\n\n", begin + 1);
    return Sections(out.substr(begin + 1, end - begin)).front().lines;
}

// The bytes of every 16-bit word swapped (the demo board's data bus is wired so).
std::vector<uint8_t> Swapped(std::vector<uint8_t> bytes) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

struct ExampleBoard {
    const char* fcd;
    const char* bsdl;
    bool byteSwapped;  // the chip holds each 16-bit word of the file byte-swapped
};

void PrintTo(const ExampleBoard& board, std::ostream* os) { *os << board.fcd; }

class Newcomer : public testing::TestWithParam<ExampleBoard> {};

TEST_P(Newcomer, OwnBoardStepsFromThePinListingToAutoWithVerify) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    const ExampleBoard example = GetParam();
    DemoBoard board(std::string("newcomer-") + example.bsdl, example.fcd, example.bsdl);
    std::vector<Section> sections = Sections(ReadTextFile(board.Fcd()));
    std::vector<std::string> wiring;
    std::string block;
    for (const Section& section : sections)
        for (const std::string& line : section.lines)
            if (section.name == "Flash" && IsWiring(line))
                wiring.push_back(line);
            else if (section.name == "Flash" && Key(line) == "Block")
                block = Value(line);
    ASSERT_GE(wiring.size(), 20u + 16u + 5u);
    ASSERT_FALSE(block.empty());
    std::vector<Section> withoutFlash;
    for (Section& section : sections) {
        // The chip keeps the example's sector layout whatever the [Flash] lines say.
        if (section.name == "Simulator") section.lines.push_back("Sectors=" + block);
        if (section.name != "Flash") withoutFlash.push_back(section);
    }

    // Step 2: [Chain] alone. T -d lists every pin the wiring will name, then fails as T does.
    ASSERT_TRUE(WriteTextFile(board.Fcd(), Text(withoutFlash)));
    const RunResult plain = board.Run({"T"});
    const RunResult listed = board.Run({"T", "-d"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(listed.status, 1);
    ASSERT_GE(plain.out.size(), kStop.size());
    const std::string before = plain.out.substr(0, plain.out.size() - kStop.size());
    EXPECT_EQ(before.substr(before.size() - 16), "Flash Map ERROR\n");
    EXPECT_EQ(listed.out.rfind(before + "\n[Setup Scan Chain]\nParse BSDL file ", 0), 0u) << listed.out;
    EXPECT_EQ(listed.out.substr(listed.out.size() - kStop.size()), kStop);
    const std::vector<std::string> pins = ListedPins(listed.out);
    for (const std::string& line : wiring) {
        if (Key(line) == "AddrWidth" || Key(line) == "DataWidth") continue;
        EXPECT_NE(std::find(pins.begin(), pins.end(), Value(line)), pins.end()) << line << " is not listed";
    }

    // Step 3: the wiring with placeholders for the keys I does not need; T, then I.
    std::vector<Section> withWiring = withoutFlash;
    Section flash{"Flash", wiring};
    flash.lines.insert(flash.lines.end(), {"WriteCmd=555,AA", "EraseCmd=555,AA", "Block=10000,1"});
    withWiring.push_back(flash);
    ASSERT_TRUE(WriteTextFile(board.Fcd(), Text(withWiring)));
    RunResult t = board.Run({"T"});
    EXPECT_EQ(t.status, 0) << t.out;
    EXPECT_NE(t.out.find("ID Code Correct"), std::string::npos);
    RunResult identify = board.Run({"I"});
    ASSERT_EQ(identify.status, 0) << identify.out;
    const std::vector<std::string> identified = IdentifiedFlashLines(identify.out);
    ASSERT_FALSE(identified.empty()) << identify.out;

    // I's lines over the placeholders (its widths too); I then finds nothing to change.
    std::vector<Section> complete = withoutFlash;
    Section pasted{"Flash", identified};
    for (const std::string& line : wiring)
        if (Key(line) != "AddrWidth" && Key(line) != "DataWidth") pasted.lines.push_back(line);
    complete.push_back(pasted);
    ASSERT_TRUE(WriteTextFile(board.Fcd(), Text(complete)));
    identify = board.Run({"I"});
    EXPECT_EQ(identify.status, 0);
    EXPECT_NE(identify.out.find("The FCD file gives every one of these values as the chip does\n"), std::string::npos)
        << identify.out;

    // Steps 4 to 6 on a flash that holds something: T, R of 256 bytes, A -v on the block at
    // 0x10000 and R of it.
    EXPECT_EQ(board.Run({"T"}).status, 0);
    const std::vector<uint8_t> old = PatternBytes(DemoBoard::kFlashSize, 5);
    ASSERT_TRUE(WriteBytes(board.Image(), old));
    const auto chipView = [&example](const std::vector<uint8_t>& file) {
        return example.byteSwapped ? Swapped(file) : file;
    };
    RunResult r = board.Run({"R", "-f", "first.bin", "-l", "256"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(chipView(ReadBytes(board.File("first.bin"))), std::vector<uint8_t>(old.begin(), old.begin() + 256));

    const std::vector<uint8_t> test = PatternBytes(4096, 9);
    ASSERT_TRUE(WriteBytes(board.File("test.bin"), test));
    RunResult a = board.Run({"A", "-v", "-f", "test.bin", "-s", "0x10000"});
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_NE(a.out.find("\n[Verify]\n"), std::string::npos);
    EXPECT_EQ(a.out.find("Verify missed"), std::string::npos);
    EXPECT_EQ(a.out.substr(a.out.size() - kSuccess.size()), kSuccess);
    std::vector<uint8_t> expected = old;
    std::fill(expected.begin() + 0x10000, expected.begin() + 0x20000, uint8_t{0xFF});
    const std::vector<uint8_t> held = chipView(test);
    std::copy(held.begin(), held.end(), expected.begin() + 0x10000);
    EXPECT_TRUE(board.ImageBytes() == expected) << "the image is not the old one with the block at 0x10000 written";
    EXPECT_EQ(board.Faults(), "");
    r = board.Run({"R", "-f", "back.bin", "-s", "0x10000", "-l", "4096"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadBytes(board.File("back.bin")), test);
}

// The listing needs a usable [Chain]; it is T -d's alone, and the run's status stays 1.
TEST(Newcomer, PinListingBeforeFlashOnlyForTestInDebugMode) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    ScratchDir dir("newcomer-listing");
    const std::string chain = "[Chain]\nDevice=" BSRFLASH_SOURCE_DIR "/examples/demo.bsd\n";
    const struct {
        std::string fcd;
        std::vector<std::string> args;
        std::string message;  // the FCD file's message, the line before the listing or the stop
        bool listed;
    } cases[] = {
        {chain + "[Flash]\nAddrWidth=20\nDataWidth=2\n", {"T", "-d"}, "NO Flash Write Command\n", true},
        {chain + "[Cable]\nDriver=sim\n", {"R", "-d"}, "Flash Map ERROR\n", false},
        {chain + "Member1=0\n", {"T", "-d"}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fcd);
        ASSERT_TRUE(WriteTextFile(dir.File("board.fcd"), c.fcd));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-c", "board.fcd"});
        const RunResult run = RunBsrflash(args, dir.path());
        EXPECT_EQ(run.status, 1);
        const size_t listing = run.out.find("[Setup Scan Chain]\nParse BSDL file ");
        EXPECT_EQ(listing != std::string::npos, c.listed) << run.out;
        if (c.listed) {
            EXPECT_EQ(run.out.substr(listing - 1 - c.message.size(), c.message.size()), c.message);
            EXPECT_NE(run.out.find("Total 100 pins\n", listing), std::string::npos);
        } else {
            EXPECT_EQ(run.out.substr(run.out.size() - kStop.size() - c.message.size()), c.message + kStop);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ExampleBoards, Newcomer,
                         testing::Values(ExampleBoard{"demo.fcd", "demo.bsd", true},
                                         ExampleBoard{"bga2001.fcd", "bga2001.bsd", false}),
                         [](const testing::TestParamInfo<ExampleBoard>& info) {
                             return std::string(info.param.byteSwapped ? "Demo" : "Bga2001");
                         });

}  // namespace
