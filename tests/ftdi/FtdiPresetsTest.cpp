// The adapter presets against the adapters' table in the shared folder (every row a preset,
// with the same facts), and the text forms of the Trst, Srst and LayoutInit keys.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cable/FtdiPresets.h"

namespace {

// Reads up to each tab, so an empty field between two tabs is kept, but nothing follows a tab that
// ends the line: "a\t\tb" gives three fields and "a\t" only one. A table row with an empty last
// column therefore comes out one field short.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

TEST(FtdiPresets, EveryRowOfTheAdaptersTableIsAPresetWithItsFacts) {
    std::ifstream table(std::string(BSRFLASH_SHARED_DIR) + "/ftdi-adapters.tsv");
    if (!table) GTEST_SKIP() << "no shared adapters table";
    int rows = 0;
    bool header = true;
    for (std::string line; std::getline(table, line);) {
        // Blank and # lines are dropped before the header test, so the header is the first line
        // left, wherever the leading notes end.
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        const std::vector<std::string> f = SplitTabs(line);
        // f[0] to f[8] are indexed below, so a short row has to end the test here.
        ASSERT_GE(f.size(), 9u) << line;
        ++rows;
        const FtdiLayout* preset = FindFtdiPreset(f[0]);
        ASSERT_NE(preset, nullptr) << f[0];
        EXPECT_EQ(preset->vid, std::stoul(f[1], nullptr, 16)) << f[0];
        EXPECT_EQ(preset->pid, std::stoul(f[2], nullptr, 16)) << f[0];
        EXPECT_EQ(std::string(1, preset->channel), f[3]) << f[0];
        EXPECT_EQ(preset->initValue, std::stoul(f[4], nullptr, 16)) << f[0];
        EXPECT_EQ(preset->initDirection, std::stoul(f[5], nullptr, 16)) << f[0];
        // Both sides are compared as parsed signals, not as text, so the table may use any form
        // the parser takes: "0x0100" and "data 0x0100" are equal.
        FtdiSignal trst, srst;
        ASSERT_TRUE(ParseFtdiSignal(f[6], trst)) << f[6];
        ASSERT_TRUE(ParseFtdiSignal(f[7], srst)) << f[7];
        EXPECT_EQ(preset->trst, trst) << f[0];
        EXPECT_EQ(preset->srst, srst) << f[0];
        EXPECT_EQ(FtdiChipName(preset->chip), f[8]) << f[0];
    }
    // The lookups above only prove that each row has a preset; the count also catches a preset
    // that has no row.
    EXPECT_EQ(rows, static_cast<int>(FtdiPresets().size()));
}

TEST(FtdiPresets, NamesIgnoreLetterCase) {
    ASSERT_NE(FindFtdiPreset("Olimex-ARM-USB-TINY-H"), nullptr);
    // Part of a name is no match, even where it begins a preset's name.
    EXPECT_EQ(FindFtdiPreset("olimex"), nullptr);
}

struct SignalCase {
    const char* text;
    bool ok;
    // In the order data, oe, noe, active high. Not looked at when ok is false.
    FtdiSignal signal;
};

class SignalText : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalText, Parses) {
    const SignalCase c = GetParam();
    // Every field starts out non-zero, so a parser that sets only the fields named in the text
    // fails the accepted cases, and one that writes before it has checked the whole text fails the
    // refused ones.
    FtdiSignal signal{0x1111, 0x2222, 0x3333, true};
    const FtdiSignal before = signal;
    EXPECT_EQ(ParseFtdiSignal(c.text, signal), c.ok) << c.text;
    EXPECT_EQ(signal, c.ok ? c.signal : before) << c.text;
}

// Bare numbers go by position: one is data, two equal ones are data and oe ("100,100"), and two
// different ones are data and noe ("0x0200, 0x0800"). Numbers are hexadecimal with or without 0x
// and must fit 16 bits. An oe may stand alone, a noe may not.
INSTANTIATE_TEST_SUITE_P(
    Table, SignalText,
    testing::Values(SignalCase{"-", true, {}}, SignalCase{"data 0x0100", true, {0x0100, 0, 0, false}},
                    SignalCase{"data 0x0100, oe 0x0100", true, {0x0100, 0x0100, 0, false}},
                    SignalCase{"oe 0x0200", true, {0, 0x0200, 0, false}},
                    SignalCase{"data 0x2000, noe 0x1000", true, {0x2000, 0, 0x1000, false}},
                    SignalCase{"0x0100", true, {0x0100, 0, 0, false}}, SignalCase{"100,100", true, {0x0100, 0x0100, 0, false}},
                    SignalCase{"0x0200, 0x0800", true, {0x0200, 0, 0x0800, false}},
                    SignalCase{"0x0010,high", true, {0x0010, 0, 0, true}},
                    SignalCase{" DATA 0x10 , LOW ", true, {0x0010, 0, 0, false}}, SignalCase{"", false, {}},
                    SignalCase{"noe 0x0400", false, {}}, SignalCase{"data", false, {}}, SignalCase{"data 0x10000", false, {}},
                    SignalCase{"0x1,0x2,0x4", false, {}}, SignalCase{"pin 0x10", false, {}}, SignalCase{"0x10,,", false, {}},
                    SignalCase{"medium", false, {}}));

TEST(FtdiPresets, LayoutInitIsValueAndDirection) {
    uint16_t value = 1, direction = 2;
    EXPECT_TRUE(ParseFtdiInit("0x0808,0x0a1b", value, direction));
    EXPECT_EQ(value, 0x0808);
    EXPECT_EQ(direction, 0x0a1b);
    // Blanks around a number, a missing 0x and capital digits are all accepted.
    EXPECT_TRUE(ParseFtdiInit(" 8 , B ", value, direction));
    EXPECT_EQ(value, 0x0008);
    EXPECT_EQ(direction, 0x000b);
    // In turn: nothing, one number, three numbers, more than 16 bits, no hex digits, and the wrong
    // separator.
    for (const char* bad : {"", "0x08", "0x08,0x0b,0", "0x10000,0", "x,y", "0x08;0x0b"})
        EXPECT_FALSE(ParseFtdiInit(bad, value, direction)) << bad;
}

}  // namespace
