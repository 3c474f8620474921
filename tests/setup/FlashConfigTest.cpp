/*
 * Checks how ReadFcdFile turns the text of an FCD file into a FlashConfig, and what it prints and
 * returns when it refuses one. MakeFcd builds a complete file from the widths, applies a test's
 * overrides and appends extra sections; the fixture writes it to a scratch directory and runs the
 * reader with stdout captured. The fixture's config lasts for a whole test, so a loop over cases
 * reads into what the previous case left, and several tests plant stale values there on purpose.
 * Refusals run mostly as parameterised cases that compare the full output; the last test reads the
 * shipped example.
 */
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "setup/FlashConfig.h"
#include "setup/ReadFcdFile.h"
#include "support/ExpectedTexts.h"
#include "support/RunBinary.h"
#include "support/CaseName.h"

namespace {

// Printed before the first check, so it appears even when the file cannot be opened.
const std::string kHeading = "\n[Setup FCD File]\n";

// Key overrides: a value replaces the key's line, nullopt removes the key.
using Overrides = std::map<std::string, std::optional<std::string>>;

// A complete FCD file for the given widths, with pin names P<n>, changed by `overrides`;
// `extra` is appended as is (further sections).
std::string MakeFcd(int addrWidth, int dataWidth, const Overrides& overrides = {},
                    const std::string& extra = "") {
    // A vector keeps the lines in the order written here, which a map would sort by key. The
    // defaults give three write cycles and six erase cycles.
    std::vector<std::pair<std::string, std::string>> flash = {
        {"AddrWidth", std::to_string(addrWidth)},
        {"DataWidth", std::to_string(dataWidth)},
        {"WriteCmd", "555,AA,2AA,55,555,A0"},
        {"EraseCmd", "555,AA,2AA,55,555,80,555,AA,2AA,55,0,30"},
        {"EraseDelay", "700"},
        {"Block", "2000,8,10000,31"},
    };
    // The cap of 100 bounds the file if a huge width is passed in. A case that wants an absurd
    // AddrWidth in the text sets it as an override, which does not steer this loop.
    for (int k = 0; k < addrWidth && k < 100; ++k) flash.push_back({"A" + std::to_string(k), "PA" + std::to_string(k)});
    // The data width is in bytes: 2 gives D0 to D15.
    for (int k = 0; k < 8 * dataWidth && k < 100; ++k) flash.push_back({"D" + std::to_string(k), "PD" + std::to_string(k)});
    flash.push_back({"RD", "PRD"});
    flash.push_back({"WR", "PWR"});
    flash.push_back({"CS", "PCS"});
    flash.push_back({"ResetCtrl", "31"});

    // Has three outcomes: a key without an override gets its default, one with a value gets that
    // value, and one with nullopt yields no line. An override of "" is not a removal: it writes
    // "WR=", a key that is present but empty.
    auto line = [&](const std::string& key, const std::string& value) -> std::string {
        auto it = overrides.find(key);
        if (it == overrides.end()) return key + "=" + value + "\n";
        return it->second ? key + "=" + *it->second + "\n" : "";
    };
    // Device is written apart from the other keys because it belongs to [Chain], not [Flash].
    std::string text = "[Chain]\n" + line("Device", "board.bsd") + "\n[Flash]\n";
    for (const auto& [key, value] : flash) text += line(key, value);
    // Keys that the base file lacks but the overrides add.
    for (const auto& [key, value] : overrides) {
        // Device was already written under [Chain]; without this start value an override of it
        // would be repeated under [Flash].
        bool known = key == "Device";
        for (const auto& entry : flash) known = known || entry.first == key;
        // This is how a key such as ReadCmd gets into the file. It has to happen before `extra` is
        // appended, or the key would fall into the extra section instead of [Flash]. Removing a
        // key that the base file lacks adds nothing.
        if (!known && value) text += key + "=" + *value + "\n";
    }
    return text + extra;
}

struct ReadResult {
    int result;
    std::string output;
};

// gtest builds a new fixture for each test, so `config` starts fresh there but is shared by the
// reads within one test.
class FcdTest : public ::testing::Test {
protected:
    ScratchDir dir{"fcd"};
    FlashConfig config;

    ReadResult Read(const std::string& text) {
        std::string path = dir.File("board.fcd");
        EXPECT_TRUE(WriteTextFile(path, text));
        return ReadPath(path);
    }
    // Kept apart from Read so that a test can name a path where no file was written.
    ReadResult ReadPath(const std::string& path) {
        ::testing::internal::CaptureStdout();
        int result = ReadFcdFile(path, config);
        // The capture ends before the caller's assertions run, so their failure text still reaches
        // the real stdout.
        return {result, ::testing::internal::GetCapturedStdout()};
    }
};

TEST_F(FcdTest, ReadsACompleteFile) {
    ReadResult r = Read(MakeFcd(2, 2));
    ASSERT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(r.output, kHeading);
    EXPECT_EQ(config.bsdlPath, "board.bsd");
    EXPECT_EQ(config.addrWidth, 2);
    EXPECT_EQ(config.dataWidth, 2);
    EXPECT_EQ(config.writeCycleCount, 3);
    EXPECT_EQ(config.eraseCycleCount, 6);
    // The sixth erase pair is "0,30". Its address is 0 but its data is not, so it still counts as
    // a cycle; only a pair with both halves zero ends the count.
    EXPECT_EQ(config.eraseAddr[5], 0u);
    EXPECT_EQ(config.eraseData[5], 0x30u);
    EXPECT_EQ(config.eraseDelay, 700);
    EXPECT_EQ(config.addrPinNames[1], "PA1");
    // With two address lines the names in use are 0 and 1; the entry after them stays empty. The
    // same holds for data entry 16 after D0 to D15.
    EXPECT_EQ(config.addrPinNames[2], "");
    EXPECT_EQ(config.dataPinNames[15], "PD15");
    EXPECT_EQ(config.dataPinNames[16], "");
    EXPECT_EQ(config.rdName, "PRD");
    EXPECT_EQ(config.wrName, "PWR");
    EXPECT_EQ(config.csName, "PCS");
    EXPECT_EQ(config.resetCtrl, 31);
    // The file has no [Cable] section, so the cable fields up to the port are defaults.
    EXPECT_EQ(config.cable.driver, CableDriver::Parport);
    EXPECT_EQ(config.cable.address, 0x378);
    EXPECT_EQ(config.cable.device, "/dev/parport0");
    EXPECT_EQ(config.cable.host, "127.0.0.1");
    EXPECT_EQ(config.cable.port, 44853);
    // No key sets this field: it is the path handed to the reader.
    EXPECT_EQ(config.cable.fcdPath, dir.File("board.fcd"));
}

TEST_F(FcdTest, MissingFileFailsTheFirstCheck) {
    ReadResult r = ReadPath(dir.File("nothing-here.fcd"));
    EXPECT_EQ(r.result, 1);
    // The check for Device comes first, so an unreadable file is reported there. The path and the
    // system's error text after it tell this apart from a readable file that lacks the key.
    EXPECT_EQ(r.output,
              kHeading + "No BSDL in FCD ! - " + dir.File("nothing-here.fcd") + ": No such file or directory\n");
}

// `message` is the exact text after the heading, including whether it ends in a newline, since
// some messages here do not. `extra` has a default so that cases without further sections can stop
// at the message.
struct RefusalCase {
    int addrWidth;
    int dataWidth;
    Overrides overrides;
    std::string message;
    std::string extra = "";
};

// gtest finds this function through the type's namespace and uses it to show the parameter when a
// case fails; without it the struct would be printed as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.addrWidth << "/" << c.dataWidth;
    // The marker tells a removed key from one that is set to an empty value.
    for (const auto& [key, value] : c.overrides) *os << " " << key << "=" << value.value_or("(removed)");
    *os << " " << c.extra;
}

class FcdRefusal : public FcdTest, public ::testing::WithParamInterface<RefusalCase> {};

// Equality with the whole output shows that the reader stops at the first failed check and adds no
// second message.
TEST_P(FcdRefusal, PrintsTheFirstFailingCheck) {
    const RefusalCase& c = GetParam();
    ReadResult r = Read(MakeFcd(c.addrWidth, c.dataWidth, c.overrides, c.extra));
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.output, kHeading + c.message);
}

// An empty optional, which MakeFcd takes as an order to drop the key's line.
const std::optional<std::string> kRemoved;

// Cases that break several keys at once pin the order of the checks: without WriteCmd and Block
// the write command is reported, without Block and RD the block, without A1 and D0 the address
// map. An empty or blank value counts as missing, and so does a width of 0. Moving a check in the
// reader changes which message these cases see.
INSTANTIATE_TEST_SUITE_P(
    Missing, FcdRefusal,
    ::testing::Values(
        RefusalCase{2, 1, {{"Device", kRemoved}}, "No BSDL in FCD !\n"},
        RefusalCase{2, 1, {{"Device", ""}}, "No BSDL in FCD !\n"},
        // Only the first missing item is reported.
        RefusalCase{2, 1, {{"Device", kRemoved}, {"WriteCmd", kRemoved}, {"CS", kRemoved}}, "No BSDL in FCD !\n"},
        RefusalCase{2, 1, {{"AddrWidth", kRemoved}}, "Flash Map ERROR\n"},
        RefusalCase{2, 1, {{"DataWidth", "0"}}, "Flash Map ERROR\n"},
        RefusalCase{2, 1, {{"WriteCmd", kRemoved}, {"Block", kRemoved}}, "NO Flash Write Command\n"},
        RefusalCase{2, 1, {{"EraseCmd", "  "}}, "NO Flash Erase Command"},
        RefusalCase{2, 1, {{"Block", kRemoved}, {"RD", kRemoved}}, "NO Flash Block"},
        RefusalCase{3, 1, {{"A2", kRemoved}}, "Miss Flash Address Map"},
        // D0 to D15 are required for a data width of 2: the gap fails even with D10 present.
        RefusalCase{2, 2, {{"D9", kRemoved}}, "Miss Flash Data Map"},
        RefusalCase{2, 1, {{"A1", kRemoved}, {"D0", kRemoved}}, "Miss Flash Address Map"},
        RefusalCase{2, 1, {{"RD", kRemoved}, {"WR", kRemoved}}, "NO Flash RD Map"},
        RefusalCase{2, 1, {{"WR", ""}}, "NO Flash WR Map"},
        RefusalCase{2, 1, {{"CS", kRemoved}}, "NO Flash CS Map"}),
    CaseName());

// Both 31 address lines of one byte and 30 of two bytes span 2^31 bytes, and both are refused.
// 4294967298 is 2^32 + 2, which would pass as a width of 2 if it were cut to 32 bits. The cable
// address accepts hex after 0x but must fit in 16 bits, so 70000 fails; the port is decimal from 1
// to 65535, so 0x50 fails.
INSTANTIATE_TEST_SUITE_P(
    Unusable, FcdRefusal,
    ::testing::Values(
        // Widths the flash operations cannot serve.
        RefusalCase{2, 5, {}, "Flash Map ERROR\n"},
        RefusalCase{2, 1, {{"DataWidth", "-1"}}, "Flash Map ERROR\n"},
        RefusalCase{2, 1, {{"AddrWidth", "-3"}}, "Flash Map ERROR\n"},
        RefusalCase{31, 1, {}, "Flash Map ERROR\n"},
        RefusalCase{30, 2, {}, "Flash Map ERROR\n"},
        RefusalCase{65, 1, {}, "Flash Map ERROR\n"},
        RefusalCase{2, 1, {{"AddrWidth", "4294967298"}}, "Flash Map ERROR\n"},
        RefusalCase{2, 1, {{"EraseDelay", "-5"}}, "Negative Flash Erase Delay !\n"},
        // The cable section.
        RefusalCase{2, 1, {}, "Unknown Cable Driver !\n" + kCableDriversLine, "[Cable]\nDriver=usb\n"},
        RefusalCase{2, 1, {}, "Unknown Cable Driver !\n" + kCableDriversLine, "[Cable]\nDriver=parport0\n"},
        RefusalCase{2, 1, {}, "Bad Cable Address !\n", "[Cable]\nAddress=0x37G\n"},
        RefusalCase{2, 1, {}, "Bad Cable Address !\n", "[Cable]\nAddress=378h\n"},
        RefusalCase{2, 1, {}, "Bad Cable Address !\n", "[Cable]\nAddress=0x\n"},
        RefusalCase{2, 1, {}, "Bad Cable Address !\n", "[Cable]\nAddress=70000\n"},
        RefusalCase{2, 1, {}, "Bad Cable Address !\n", "[Cable]\nAddress=-1\n"},
        RefusalCase{2, 1, {}, "Bad Cable Port !\n", "[Cable]\nPort=abc\n"},
        RefusalCase{2, 1, {}, "Bad Cable Port !\n", "[Cable]\nPort=0\n"},
        RefusalCase{2, 1, {}, "Bad Cable Port !\n", "[Cable]\nPort=65536\n"},
        RefusalCase{2, 1, {}, "Bad Cable Port !\n", "[Cable]\nPort=0x50\n"}),
    CaseName());

// The reader fills `config` as it goes and does not roll back, so a refused file leaves a mix of
// new and old values. Here Block fails after the command cycles were stored and before the pin
// names are touched.
TEST_F(FcdTest, LaterFieldsKeepTheirValuesAfterAFailure) {
    config.rdName = "kept";
    config.addrPinNames[0] = "kept";
    ReadResult r = Read(MakeFcd(2, 1, {{"Block", kRemoved}}));
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(config.writeCycleCount, 3);  // earlier steps ran
    EXPECT_EQ(config.addrPinNames[0], "kept");
    EXPECT_EQ(config.rdName, "kept");
}

TEST_F(FcdTest, WidthsAtTheLimitsAreAccepted) {
    // The smallest pair, then the largest address width tested for each data width. 30/1, 29/2 and
    // 28/4 come to 2^30 bytes each, and 29/3 to one and a half times that; one more address line
    // at 30/1 or 29/2 is refused above.
    const std::pair<int, int> widths[] = {{1, 1}, {30, 1}, {29, 2}, {29, 3}, {28, 4}};
    for (auto [addrWidth, dataWidth] : widths) {
        ReadResult r = Read(MakeFcd(addrWidth, dataWidth));
        EXPECT_EQ(r.result, 0) << addrWidth << "/" << dataWidth << ": " << r.output;
        // Checks the highest name in use, as a loop that stops short would miss it: for 28/4 these
        // are D31 and A27.
        EXPECT_EQ(config.dataPinNames[8 * dataWidth - 1], "PD" + std::to_string(8 * dataWidth - 1));
        EXPECT_EQ(config.addrPinNames[addrWidth - 1], "PA" + std::to_string(addrWidth - 1));
    }
}

// `count` may be smaller than the number of stored pairs: "555,AA,0,0,2AA,55" stores three, but
// counting ends at the all-zero second one, so `count` is 1.
struct CycleCase {
    std::string value;
    int count;
    std::vector<std::pair<uint32_t, uint32_t>> cycles;  // leading cycles as stored; the rest are 0
};

TEST_F(FcdTest, CommandCyclesAndTheirCount) {
    // Numbers are hex with or without 0x. An address without data gets data 0 and still counts as
    // a cycle. A value with no usable number, such as "zz", gives a count of 0 yet the file is
    // accepted, because the key is present.
    const CycleCase cases[] = {
        {"555,AA,2AA,55,555,A0", 3, {{0x555, 0xAA}, {0x2AA, 0x55}, {0x555, 0xA0}}},
        // Everything after the first all-zero cycle is stored but not in use.
        {"555,AA,0,0,2AA,55", 1, {{0x555, 0xAA}, {0, 0}, {0x2AA, 0x55}}},
        {"0,A0", 1, {{0, 0xA0}}},
        {"0x555, 0xaa, 2AA", 2, {{0x555, 0xAA}, {0x2AA, 0}}},
        // Parsing stops at a blank before a comma, another separator, or a non-number.
        {"555 ,AA", 1, {{0x555, 0}}},
        {"555,AA;2AA,55", 1, {{0x555, 0xAA}}},
        {"555,AA,zz,55", 1, {{0x555, 0xAA}}},
        {"zz", 0, {}},
        {"0x,5", 0, {}},
        {"555,AA,", 1, {{0x555, 0xAA}}},
        {"FFFFFFFFF,1", 1, {{0xFFFFFFFF, 1}}},
        // At most eight cycles (more are refused, see OverLimitValuesAreRefusedNamingTheKey).
        {"1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8", 8,
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.value);
        // A stale table must not leak into the result.
        config.writeAddr.fill(0x77);
        config.writeData.fill(0x77);
        // The same value goes to both keys, so one table covers the write and the erase cycles.
        ReadResult r = Read(MakeFcd(2, 1, {{"WriteCmd", c.value}, {"EraseCmd", c.value}}));
        ASSERT_EQ(r.result, 0) << r.output;
        EXPECT_EQ(config.writeCycleCount, c.count);
        EXPECT_EQ(config.eraseCycleCount, c.count);
        // Goes through all eight slots, not just the listed ones, to show that the rest were
        // cleared of the 0x77 fill.
        for (size_t n = 0; n < 8; ++n) {
            auto expected = n < c.cycles.size() ? c.cycles[n] : std::pair<uint32_t, uint32_t>{0, 0};
            EXPECT_EQ(config.writeAddr[n], expected.first) << n;
            EXPECT_EQ(config.writeData[n], expected.second) << n;
            EXPECT_EQ(config.eraseAddr[n], expected.first) << n;
            EXPECT_EQ(config.eraseData[n], expected.second) << n;
        }
    }
}

// The text gives size then count, while an entry holds count then size: "2000,8" becomes {8,
// 0x2000}.
struct BlockCase {
    std::string value;
    std::vector<EraseBlock> entries;  // leading entries; the rest have count 0
};

TEST_F(FcdTest, EraseBlockLayout) {
    // The size is hex and the count decimal, so "0x10" as a count reads as 0 and stops at the x.
    // Parsing ends at a blank before a comma, as for command cycles: "0x2000, 8 ,10000,31" yields
    // one entry. A size without a count is stored with count 0.
    const BlockCase cases[] = {
        {"2000,8,10000,31", {{8, 0x2000}, {31, 0x10000}}},
        {"0x2000, 8 ,10000,31", {{8, 0x2000}}},
        {"2000,8,10000", {{8, 0x2000}, {0, 0x10000}}},
        {"2000,8x,10000,31", {{8, 0x2000}}},
        {"2000,0x10", {{0, 0x2000}}},
        {"2000,-3", {{-3, 0x2000}}},
        {"1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8",
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.value);
        // A count of 5 left from before must turn to 0 in entries that the value does not list.
        for (EraseBlock& block : config.eraseBlocks) block.count = 5;
        ReadResult r = Read(MakeFcd(2, 1, {{"Block", c.value}}));
        ASSERT_EQ(r.result, 0) << r.output;
        for (size_t i = 0; i < config.eraseBlocks.size(); ++i) {
            int32_t count = i < c.entries.size() ? c.entries[i].count : 0;
            EXPECT_EQ(config.eraseBlocks[i].count, count) << i;
            // Past the listed entries just the count is compared, so this test promises nothing
            // about the size stored there.
            if (i < c.entries.size()) {
                EXPECT_EQ(config.eraseBlocks[i].size, c.entries[i].size) << i;
            }
        }
    }
}

// Address and data pins take the first word of the value, while RD, WR and CS keep all of it,
// blanks included: "PIN_12 second word" becomes "PIN_12" but "PIN 5" stays whole. Both kinds are
// then cut to 63 characters.
TEST_F(FcdTest, PinNamesFirstWordOrWholeValueCutTo63) {
    const std::string long70(70, 'N');
    const std::string long63(63, 'N');
    ReadResult r = Read(MakeFcd(2, 1,
                                {{"A0", "PIN_12 second word"},
                                 {"A1", long70 + " tail"},
                                 {"D0", "\tP7\t; note"},
                                 {"D1", long70},
                                 {"RD", "PIN 5"},
                                 {"WR", long70},
                                 {"CS", long70 + " x"}}));
    ASSERT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(config.addrPinNames[0], "PIN_12");
    EXPECT_EQ(config.addrPinNames[1], long63);
    EXPECT_EQ(config.dataPinNames[0], "P7");
    EXPECT_EQ(config.dataPinNames[1], long63);
    EXPECT_EQ(config.rdName, "PIN 5");
    EXPECT_EQ(config.wrName, long63);
    EXPECT_EQ(config.csName, long63);
}

TEST_F(FcdTest, OptionalNumbersAndLongPath) {
    // A missing or non-numeric value reads as 0, and text after the digits is ignored, so " 25ms"
    // gives 25. Where a case does not override ResetCtrl, the expected 31 comes from MakeFcd.
    // 600000 is the largest erase delay accepted.
    struct {
        Overrides overrides;
        int32_t eraseDelay;
        int32_t resetCtrl;
    } cases[] = {
        {{{"EraseDelay", kRemoved}, {"ResetCtrl", kRemoved}}, 0, 0},
        {{{"EraseDelay", "abc"}, {"ResetCtrl", "abc"}}, 0, 0},
        {{{"EraseDelay", " 25ms"}, {"ResetCtrl", "7"}}, 25, 7},
        {{{"EraseDelay", "+0"}}, 0, 31},
        {{{"EraseDelay", "600000"}}, 600000, 31},
    };
    for (const auto& c : cases) {
        // Makes an expected 0 prove that the reader stored it.
        config.eraseDelay = 123;
        ReadResult r = Read(MakeFcd(2, 1, c.overrides));
        ASSERT_EQ(r.result, 0) << r.output;
        EXPECT_EQ(config.eraseDelay, c.eraseDelay);
        EXPECT_EQ(config.resetCtrl, c.resetCtrl);
    }

    // The longest path accepted; the next test has 1024 characters refused.
    const std::string longPath(1023, 'p');
    ReadResult r = Read(MakeFcd(2, 1, {{"Device", longPath}}));
    ASSERT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(config.bsdlPath, longPath);
}

// What the file asks for but the tool cannot do as asked: more command cycles or blocks than its
// tables hold (cutting them sends the chip another sequence), a BSDL path longer than the limit
// (cut, it may name another file), an erase pause no flash needs (a typo waits for days).
TEST_F(FcdTest, OverLimitValuesAreRefusedNamingTheKey) {
    // Nine pairs, one more than the tables hold.
    const std::string nine = "1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8,9,9";
    // Seventeen numbers are refused as well: the last one has no partner but already starts a
    // ninth pair. ReadCmd is optional, since the base file has none, yet it obeys the same limit
    // when given. A delay too large for 32 bits is refused with its digits shown as typed.
    const struct {
        Overrides overrides;
        std::string message;
    } cases[] = {
        {{{"WriteCmd", nine}}, "Too Many Flash Command Cycles ! - WriteCmd holds more than 8 pairs\n"},
        {{{"EraseCmd", nine}}, "Too Many Flash Command Cycles ! - EraseCmd holds more than 8 pairs\n"},
        {{{"ReadCmd", nine}}, "Too Many Flash Command Cycles ! - ReadCmd holds more than 8 pairs\n"},
        {{{"WriteCmd", "1,1,2,2,3,3,4,4,5,5,6,6,7,7,8,8,9"}},
         "Too Many Flash Command Cycles ! - WriteCmd holds more than 8 pairs\n"},
        {{{"Block", nine}}, "Too Many Flash Blocks ! - Block holds more than 8 pairs\n"},
        {{{"Device", std::string(1024, 'p')}}, "BSDL Path TOO Long ! - Device: more than 1023 characters\n"},
        {{{"EraseDelay", "600001"}},
         "Too Long Flash Erase Delay ! - EraseDelay=600001: at most 600000 ms (10 minutes)\n"},
        {{{"EraseDelay", "99999999999"}},
         "Too Long Flash Erase Delay ! - EraseDelay=99999999999: at most 600000 ms (10 minutes)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ReadResult r = Read(MakeFcd(2, 1, c.overrides));
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.output, "\n[Setup FCD File]\n" + c.message);
    }
}

// Builds an expected cable from the defaults, changed by the arguments given. They are positional,
// so a case that changes the host has to spell out address and device first. The FCD path is left
// alone, as the test compares it separately.
CableConfig Cable(CableDriver driver, uint16_t address = 0x378, const char* device = "/dev/parport0",
                  const char* host = "127.0.0.1", int port = 44853) {
    CableConfig cable;
    cable.driver = driver;
    cable.address = address;
    cable.device = device;
    cable.host = host;
    cable.port = port;
    return cable;
}

TEST_F(FcdTest, CableSection) {
    // Section, key and driver names ignore case. An address without 0x is decimal: 888 is 0x378,
    // the default. Settings are read whichever driver is chosen, as with a port given for Parport.
    // When a comment is all that follows "Driver=", the value is empty and the default applies.
    struct {
        std::string section;
        CableConfig expected;
    } cases[] = {
        {"", Cable(CableDriver::Parport)},
        {"[Cable]\n", Cable(CableDriver::Parport)},
        {"[Cable]\nDriver=SIM\n", Cable(CableDriver::Sim)},
        {"[cable]\ndriver = Remote\nHost = board.local\nPort = 3335\n",
         Cable(CableDriver::Remote, 0x378, "/dev/parport0", "board.local", 3335)},
        {"[Cable]\nDriver=ppdev\nDevice=/dev/parport1\n", Cable(CableDriver::Ppdev, 0x378, "/dev/parport1")},
        {"[Cable]\nDriver=Parport\nAddress=0x278\n", Cable(CableDriver::Parport, 0x278)},
        {"[Cable]\nAddress=888\n", Cable(CableDriver::Parport, 888)},
        {"[Cable]\nAddress=0XBC00\nPort=65535\n",
         Cable(CableDriver::Parport, 0xBC00, "/dev/parport0", "127.0.0.1", 65535)},
        // Values of the tool's own section may end in a comment.
        {"[Cable]\nDriver=sim ; the demo board\n", Cable(CableDriver::Sim)},
        {"[Cable]\nDriver=remote\t;x\nHost=board.local ; lab\nPort=3335 ;tcp\n",
         Cable(CableDriver::Remote, 0x378, "/dev/parport0", "board.local", 3335)},
        {"[Cable]\nDriver=ppdev ; \nDevice=/dev/parport1 ; second\n", Cable(CableDriver::Ppdev, 0x378, "/dev/parport1")},
        {"[Cable]\nAddress=0x278 ; LPT2\n", Cable(CableDriver::Parport, 0x278)},
        {"[Cable]\nDriver= ; nothing chosen\n", Cable(CableDriver::Parport)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        config.cable.driver = CableDriver::Remote;  // stale values must be replaced by defaults
        config.cable.port = 1;
        ReadResult r = Read(MakeFcd(2, 1, {}, c.section));
        ASSERT_EQ(r.result, 0) << r.output;
        // The fields are compared one by one so that a failure names the one that differs.
        EXPECT_EQ(config.cable.driver, c.expected.driver);
        EXPECT_EQ(config.cable.address, c.expected.address);
        EXPECT_EQ(config.cable.device, c.expected.device);
        EXPECT_EQ(config.cable.host, c.expected.host);
        EXPECT_EQ(config.cable.port, c.expected.port);
        EXPECT_EQ(config.cable.fcdPath, dir.File("board.fcd"));
    }
}

}  // namespace

namespace {

TEST(FcdExample, TheShippedExampleReads) {
    FlashConfig config;
    ::testing::internal::CaptureStdout();
    // BSRFLASH_SOURCE_DIR must be a string literal, because it is joined to the rest of the path
    // by literal concatenation.
    int result = ReadFcdFile(BSRFLASH_SOURCE_DIR "/examples/demo.fcd", config);
    std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0) << output;
    EXPECT_EQ(config.addrWidth, 20);
    EXPECT_EQ(config.writeCycleCount, 3);
    EXPECT_EQ(config.eraseCycleCount, 6);
    // Pin names are strings even when they consist of digits. With 20 address lines the last one
    // is A19.
    EXPECT_EQ(config.addrPinNames[19], "53");
    EXPECT_EQ(config.dataPinNames[0], "17");
    EXPECT_EQ(config.cable.driver, CableDriver::Sim);
}

}  // namespace
