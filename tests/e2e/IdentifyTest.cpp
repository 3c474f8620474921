// Command I through the built tool on the simulated boards: the facts of the demo's chip, a
// [Flash] section equal in its values to the demo FCD file's, the values a wrong file gives
// differently, the Intel chip, the wiring check over a table of broken lines, and the FCD files
// of examples/flash on their matching chips.
#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/CaseName.h"
#include "support/DemoBoard.h"

namespace {

#define REQUIRE_DEMO()                                                   \
    do {                                                                 \
        if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";     \
    } while (0)

const std::string kSuccess = "\n>>> SUCCESS <<<\n";
const std::string kNoCfi = "No CFI answer !\n*** STOP ***\n";
const std::string kAgrees = "The FCD file gives every one of these values as the chip does\n";

// The keys and values of the printed [Flash] section (up to the blank line after it).
std::map<std::string, std::string> PrintedSection(const std::string& output) {
    std::map<std::string, std::string> keys;
    std::istringstream in(From(output, "\n[Flash]\n").substr(1));
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line) && !line.empty()) {
        const size_t equals = line.find('=');
        if (line[0] != ';' && equals != std::string::npos) keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

// A comma-separated list as numbers (every item read as hexadecimal, the same way on both
// sides): "555,AA" and "0x555, 0xaa" are equal.
std::vector<unsigned long> Values(const std::string& text) {
    std::vector<unsigned long> values;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) values.push_back(std::stoul(item, nullptr, 16));
    return values;
}

std::string IniValue(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "";
}

TEST(Identify, DemoChipFactsAndASectionEqualToTheDemoFile) {
    REQUIRE_DEMO();
    DemoBoard board("identify-demo");
    const RunResult run = board.Run({"I"});
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string report = From(run.out, "\n[Identify]\n");
    for (const char* fact : {
             "Data lines: every pin reads what the device drives\n",
             "AMD autoselect (unlock 555/2AA): manufacturer 0x0001, device 0x2249\n",
             "Intel read identifier: no answer\n",
             "CFI query: \"QRY\" at x16 addresses (0x98 at 0x55)\n",
             "Primary command set: 0x0002 (AMD/Fujitsu standard), extended table at 0x40 (\"PRI\" 1.1, bottom boot)\n",
             "Device size: 2097152 bytes (2 MiB)\n",
             "Interface: x8/x16 (0x0002)\n",
             "Write buffer: none\n",
             "Erase block regions: 2\n  8 blocks of 0x2000 bytes (8 KiB)\n  31 blocks of 0x10000 bytes (64 KiB)\n",
             "Word program: typical 16 us, maximum 32 us\n",
             "Block erase: typical 256 ms, maximum 512 ms\n",
         })
        EXPECT_NE(report.find(fact), std::string::npos) << fact << "\n" << report;

    const std::map<std::string, std::string> printed = PrintedSection(run.out);
    const std::string demo = ReadTextFile(std::string(BSRFLASH_SOURCE_DIR) + "/examples/demo.fcd");
    for (const char* key : {"AddrWidth", "DataWidth", "WriteCmd", "EraseCmd", "EraseDelay", "Block"}) {
        ASSERT_TRUE(printed.count(key)) << key << "\n" << run.out;
        EXPECT_EQ(Values(printed.at(key)), Values(IniValue(demo, key))) << key;
    }
    EXPECT_EQ(printed.count("ReadCmd"), 0u);
    EXPECT_NE(run.out.find("\n[Compared with the FCD file]\n" + kAgrees + kSuccess), std::string::npos) << run.out;
    EXPECT_EQ(board.Faults(), "");
}

// The file's values that differ from the chip's are named, one line each; the chip's own
// layout and address lines stay as they are ([Simulator] Sectors and AddrWidth).
TEST(Identify, NamesTheValuesAWrongFileGivesDifferently) {
    REQUIRE_DEMO();
    struct Case {
        std::vector<std::pair<std::string, std::string>> flashKeys;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{{"Block", "2000,8,10000,30"}}, {"Block: the FCD file says 2000,8,10000,30, the chip says 2000,8,10000,31\n"}},
        {{{"Block", "4000,4,10000,31"}}, {"Block: the FCD file says 4000,4,10000,31, the chip says 2000,8,10000,31\n"}},
        {{{"AddrWidth", "19"}}, {"AddrWidth: the FCD file says 19, the chip says 20\n"}},
        {{{"EraseDelay", "100"}, {"WriteCmd", "5555,AA,2AAA,55,5555,A0"}},
         {"WriteCmd: the FCD file says 5555,AA,2AAA,55,5555,A0, the chip says 555,AA,2AA,55,555,A0\n",
          "EraseDelay: the FCD file says 100, the chip says 600 (the file's wait is too short)\n"}},
    };
    for (const Case& c : cases) {
        DemoBoard board("identify-wrong");
        board.Set("Simulator", "Sectors", "2000,8,10000,31");
        board.Set("Simulator", "AddrWidth", "20");
        for (const auto& [key, value] : c.flashKeys) board.Set("Flash", key, value);
        const RunResult run = board.Run({"I"});
        EXPECT_EQ(run.status, 0) << run.out;
        const std::string compared = From(run.out, "\n[Compared with the FCD file]\n");
        std::string expected = "\n[Compared with the FCD file]\n";
        for (const std::string& line : c.lines) expected += line;
        EXPECT_EQ(compared, expected + kSuccess) << c.flashKeys.front().first;
        // The section printed is the chip's, whatever the file says.
        EXPECT_EQ(PrintedSection(run.out).at("Block"), "2000,8,10000,31");
        EXPECT_EQ(PrintedSection(run.out).at("AddrWidth"), "20");
        EXPECT_EQ(board.Faults(), "");
    }
}

TEST(Identify, IntelChipNamesItsCommandSetAndGivesIntelCycles) {
    REQUIRE_DEMO();
    DemoBoard board("identify-intel");
    board.Set("Simulator", "CommandSet", "0001");
    board.Set("Simulator", "FlashId", "0x89,0x8891");
    const RunResult run = board.Run({"I"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Intel read identifier: manufacturer 0x0089, device 0x8891\n"), std::string::npos);
    EXPECT_NE(run.out.find("Primary command set: 0x0001 (Intel/Sharp extended)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Interface: x16 (0x0001)\n"), std::string::npos);
    EXPECT_NE(run.out.find("Chip erase: not given\n"), std::string::npos);
    const std::map<std::string, std::string> printed = PrintedSection(run.out);
    EXPECT_EQ(printed.at("WriteCmd"), "0,40");
    EXPECT_EQ(printed.at("EraseCmd"), "0,60,0,D0,0,20,0,D0");
    EXPECT_EQ(printed.at("ReadCmd"), "0,FF");
    EXPECT_EQ(printed.at("Block"), "2000,8,10000,31");
    EXPECT_NE(run.out.find("WriteCmd: the FCD file says 555,AA,2AA,55,555,A0, the chip says 0,40\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("ReadCmd: the FCD file says nothing, the chip says 0,FF\n"), std::string::npos);
    EXPECT_EQ(board.Faults(), "");
}

// The ID reads and the query's address scalings on each kind of chip: three-word AMD IDs, the
// unlock pairs, and CFI at x16, x8 and x8-in-x16 (byte mode) addresses.
TEST(Identify, IdsAndScalingsOfEachKindOfChip) {
    REQUIRE_DEMO();
    struct Case {
        const char* example;
        std::vector<std::pair<std::string, std::string>> simulatorKeys;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"demo.fcd",
         {{"FlashId", "0x01,0x227E,0x2222,0x2201"}},
         {"AMD autoselect (unlock 555/2AA): manufacturer 0x0001, device 0x227E 0x2222 0x2201\n",
          "CFI query: \"QRY\" at x16 addresses (0x98 at 0x55)\n"}},
        {"flash/amd-x8.fcd",
         {},
         {"AMD autoselect (unlock AAA/555): manufacturer 0x01, device 0x5B\n",
          "CFI query: \"QRY\" at x8-in-x16 addresses (0x98 at 0xAA, byte mode)\n", "Interface: x8/x16 (0x0002)\n"}},
        {"flash/amd-x8.fcd",
         {{"Unlock", "555,2AA"}},
         {"AMD autoselect (unlock 555/2AA): manufacturer 0x01, device 0x5B\n",
          "CFI query: \"QRY\" at x8 addresses (0x98 at 0x55)\n", "Interface: x8 (0x0000)\n"}},
        {"flash/sst-x16.fcd",
         {},
         {"AMD autoselect (unlock 5555/2AAA): manufacturer 0x00BF, device 0x2782\n",
          "Primary command set: 0x0701 (SST, AMD-style cycles)"}},
        {"flash/intel-x16.fcd",
         {},
         {"Intel read identifier: manufacturer 0x0089, device 0x88C3\n",
          "Primary command set: 0x0003 (Intel standard), no extended table\n"}},
        {"flash/amd-x16-top.fcd",
         {},
         {"(\"PRI\" 1.1, top boot)\n", "Erase block regions: 4\n  31 blocks of 0x10000 bytes (64 KiB)\n"}},
    };
    for (const Case& c : cases) {
        DemoBoard board("identify-kinds", c.example);
        for (const auto& [key, value] : c.simulatorKeys) board.Set("Simulator", key, value);
        const RunResult run = board.Run({"I"});
        EXPECT_EQ(run.status, 0) << c.example << "\n" << run.out;
        for (const std::string& line : c.lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
        EXPECT_EQ(board.Faults(), "");
    }
}

// A chip with a write buffer: the section adds polled buffered programming in the command
// set's style, and the file made of the printed keys programs that way and agrees with the chip.
TEST(Identify, WriteBufferGivesPolledBufferedProgramming) {
    REQUIRE_DEMO();
    struct Case {
        const char* commandSet;
        const char* bufferWords;
        const char* poll;
        const char* bufferBytes;
    };
    for (const Case& c : {Case{"0002", "16", "toggle", "32"}, Case{"0001", "32", "status", "64"}}) {
        DemoBoard board("identify-buffer");
        board.Set("Simulator", "CommandSet", c.commandSet);
        board.Set("Simulator", "BufferSize", c.bufferWords);
        RunResult run = board.Run({"I"});
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find(std::string("Write buffer: ") + c.bufferBytes + " bytes\n"), std::string::npos) << run.out;
        const std::map<std::string, std::string> printed = PrintedSection(run.out);
        ASSERT_TRUE(printed.count("Poll")) << run.out;
        EXPECT_EQ(printed.at("Poll"), c.poll);
        EXPECT_EQ(printed.at("Program"), "buffer");
        EXPECT_EQ(printed.at("BufferSize"), c.bufferBytes);
        for (const auto& [key, value] : printed) board.Set("Flash", key, value);

        const std::vector<uint8_t> data = PatternBytes(0x3000, 5);
        ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));
        run = board.Run({"A", "-v", "-f", "in.bin", "-s", "0x10000"});
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("\n[Verify]\n"), std::string::npos) << run.out;
        EXPECT_EQ(board.Faults(), "");
        run = board.Run({"I"});
        EXPECT_NE(run.out.find("\n[Compared with the FCD file]\n" + kAgrees), std::string::npos) << run.out;
    }
    // No buffer: neither key is suggested, and a file that asks for one is told.
    DemoBoard board("identify-no-buffer");
    board.Set("Flash", "Poll", "status");
    board.Set("Flash", "Program", "buffer");
    board.Set("Flash", "BufferSize", "32");
    const RunResult run = board.Run({"I"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(PrintedSection(run.out).count("Program"), 0u);
    EXPECT_EQ(From(run.out, "\n[Compared with the FCD file]\n"),
              "\n[Compared with the FCD file]\n"
              "Poll: the FCD file says status, the chip says toggle (the file's polling is another command set's)\n"
              "Program: the FCD file says buffer, the chip says word (it has no write buffer)\n" +
                  kSuccess);
}

// With -d every address driven and every word read is printed, and the pins' own check.
TEST(Identify, DebugPrintsEveryCycle) {
    REQUIRE_DEMO();
    DemoBoard board("identify-debug");
    const RunResult run = board.Run({"I", "-d"});
    EXPECT_EQ(run.status, 0) << run.out;
    for (const char* line : {"Drive data 0x0000FFFF, pins read 0x0000FFFF\n", "Write 0x000555 0x00AA\n",
                             "Write 0x0002AA 0x0055\n", "Write 0x000055 0x0098\n", "Read  0x000010 0x0051\n",
                             "Read  0x000011 0x0052\n", "Read  0x000012 0x0059\n", "Read  0x000001 0x2249\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    // Without -d none of them.
    const RunResult quiet = board.Run({"I"});
    EXPECT_EQ(quiet.out.find("Write 0x"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Broken wiring: the tool names the fault and never claims a CFI answer.

struct WiringCase {
    std::string key;
    std::string value;
    std::string finding;
};

void PrintTo(const WiringCase& c, std::ostream* os) { *os << c.key << " " << c.value; }

std::vector<WiringCase> WiringCases() {
    std::vector<WiringCase> cases;
    for (int j = 0; j < 16; ++j) {
        const std::string line = "D" + std::to_string(j);
        cases.push_back({"StuckLine", line + ",0", "data line " + line + " reads 0 while the device drives it 1: stuck at 0"});
        cases.push_back({"StuckLine", line + ",1", "data line " + line + " reads 1 while the device drives it 0: stuck at 1"});
    }
    cases.push_back({"SwapLines", "D0,D8", "[Wiring check]\nD0 and D8 look swapped\n"});
    // D1 and D3 crossed leave the ID commands as they are but turn 0x98 into 0x92.
    cases.push_back({"SwapLines", "D1,D3", "the chip answered an ID read but not the CFI query"});
    cases.push_back({"SwapLines", "D2,D5", "may be open, stuck at the level the letters give it, or swapped"});
    cases.push_back({"OpenLine", "CS", "[Wiring check]\nno answer at all (every data line reads 1): check CS, RD"});
    cases.push_back({"OpenLine", "RD", "no answer at all"});
    // Lines open on the flash's side: the device's pins pass their check, the answers show them.
    cases.push_back({"OpenLine", "D3", "[Wiring check]\ndata line D3 reads 1 in every answer: not connected, or stuck\n"});
    cases.push_back({"OpenLine", "D9", "[Wiring check]\ndata line D9 reads 1 in every answer: not connected, or stuck\n"});
    // A0 open takes the unlock's 2AA to 2AB, and moves the letters: R R from 0x10 and 0x11.
    cases.push_back({"OpenLine", "A0", "[Wiring check]\nthe query's letters came back from other offsets (read R R ? for "
                                       "Q R Y): address line A0 looks stuck at 1, or not connected\n"});
    return cases;
}

class BrokenWiring : public testing::TestWithParam<WiringCase> {};

TEST_P(BrokenWiring, IsNamedAndNoCfiAnswerIsClaimed) {
    REQUIRE_DEMO();
    const WiringCase& c = GetParam();
    DemoBoard board("identify-broken");
    board.Set("Simulator", c.key, c.value);
    const RunResult run = board.Run({"I"});
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(c.finding), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\n[Flash]\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Primary command set"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("SUCCESS"), std::string::npos);
    EXPECT_NE(run.out.find(kNoCfi), std::string::npos) << run.out;
    EXPECT_EQ(board.Faults(), "");
}

INSTANTIATE_TEST_SUITE_P(Identify, BrokenWiring, testing::ValuesIn(WiringCases()), CaseName());

// ---------------------------------------------------------------------------------------------
// The FCD files for common chips, each on its matching simulated chip: A -v, R, and I agreeing
// with every value of the file.

class ExampleChip : public testing::TestWithParam<std::string> {};

// An Intel HEX file of 16-byte records every `step` bytes of `span` bytes from 0 and at its end
// (span a multiple of 16, at least 16), taken from
// `data`, with the extended linear address records the addresses need; `image` gets what the
// flash holds over the span afterwards (0xFF between the records, as A erases the blocks).
std::string SparseHex(const std::vector<uint8_t>& data, size_t span, size_t step, std::vector<uint8_t>& image) {
    std::ostringstream hex;
    hex << std::hex << std::uppercase;
    const auto record = [&hex](uint32_t address, uint8_t type, const uint8_t* bytes, size_t count) {
        unsigned sum = static_cast<unsigned>(count) + (address >> 8 & 0xFF) + (address & 0xFF) + type;
        hex << ':' << std::setfill('0') << std::setw(2) << count << std::setw(4) << (address & 0xFFFF) << std::setw(2)
            << static_cast<unsigned>(type);
        for (size_t i = 0; i < count; ++i) {
            hex << std::setw(2) << static_cast<unsigned>(bytes[i]);
            sum += bytes[i];
        }
        hex << std::setw(2) << ((0x100 - (sum & 0xFF)) & 0xFF) << '\n';
    };
    image.assign(span, 0xFF);
    uint32_t upper = 0;
    std::vector<size_t> places;
    for (size_t at = 0; at + 16 < span; at += step) places.push_back(at);
    places.push_back(span - 16);
    for (const size_t at : places) {
        const size_t count = 16;
        if ((at >> 16) != upper) {
            upper = static_cast<uint32_t>(at >> 16);
            const uint8_t high[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
            record(0, 4, high, 2);
        }
        record(static_cast<uint32_t>(at), 0, &data[at], count);
        std::copy_n(data.begin() + static_cast<long>(at), count, image.begin() + static_cast<long>(at));
    }
    record(0, 1, nullptr, 0);
    return hex.str();
}

TEST_P(ExampleChip, AutoVerifyReadAndIdentify) {
    REQUIRE_DEMO();
    const std::string example = "flash/" + GetParam();
    DemoBoard board("example-chip", example);
    // From inside the boot blocks across their end: several blocks of each size in most layouts,
    // each erased whole and written in a few places (records every 2 KiB), its last bytes too.
    const size_t span = 0x12000;
    std::vector<uint8_t> data;
    std::string text = SparseHex(PatternBytes(span, 17), span, 0x800, data);
    ASSERT_TRUE(WriteTextFile(board.File("in.hex"), text));
    RunResult run = board.Run({"A", "-v", "-f", "in.hex", "-s", "8192", "-l", std::to_string(span)});
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string verified = "OK  \n" + kSuccess;  // the verify's end
    EXPECT_NE(run.out.find("\n[Verify]\n"), std::string::npos);
    EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), verified.size())), verified) << run.out;
    EXPECT_EQ(board.Faults(), "");
    EXPECT_TRUE(board.LogWritten());

    run = board.Run({"R", "-f", "back.bin", "-s", "8192", "-l", std::to_string(data.size())});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ReadBytes(board.File("back.bin")), data);
    EXPECT_EQ(board.Faults(), "");

    run = board.Run({"I"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("\n[Compared with the FCD file]\n" + kAgrees), std::string::npos) << run.out;
    EXPECT_EQ(board.Faults(), "");
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleChip,
                         testing::Values("amd-x16-bottom.fcd", "amd-x16-top.fcd", "amd-x8.fcd", "sst-x16.fcd",
                                         "intel-x16.fcd"),
                         CaseName());

}  // namespace
