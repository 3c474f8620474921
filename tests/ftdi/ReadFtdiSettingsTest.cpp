// The FTDI keys of the FCD section "Cable": defaults, a preset and the keys that override it,
// and the message for each unusable value.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cable/ReadFtdiSettings.h"

namespace {

// Feeds ReadFtdiSettings from an in-memory map, so no FCD file is needed, and checks the returned
// code, the filled settings and the message. The lookup gives an empty string for a missing key,
// so a key left out and a key set to nothing look alike to the reader. The tests cover a read
// without keys, presets with overriding keys, and a table of refused values.
int Read(const std::map<std::string, std::string>& keys, FtdiSettings& settings, std::string& message) {
    return ReadFtdiSettings(
        [&keys](const char* key) {
            auto it = keys.find(key);
            return it == keys.end() ? std::string() : it->second;
        },
        settings, message);
}

TEST(ReadFtdiSettings, DefaultsWithoutKeys) {
    FtdiSettings settings;
    std::string message;
    // With nothing configured, direction 0x000B makes bits 0, 1 and 3 outputs and leaves bit 2,
    // TDO, an input; value 0x0008 starts with only TMS high.
    ASSERT_EQ(Read({}, settings, message), 0);
    EXPECT_EQ(settings.vid, 0x0403);
    EXPECT_EQ(settings.pid, 0x6010);
    EXPECT_EQ(settings.channel, 'A');
    EXPECT_EQ(settings.frequencyHz, 6000000u);
    EXPECT_FALSE(settings.sampleFalling);
    EXPECT_EQ(settings.index, 0u);
    EXPECT_EQ(settings.layout.initValue, 0x0008);
    EXPECT_EQ(settings.layout.initDirection, 0x000B);
    EXPECT_FALSE(settings.layout.trst.Present());
    EXPECT_FALSE(settings.layout.srst.Present());
}

TEST(ReadFtdiSettings, PresetThenKeysOverIt) {
    FtdiSettings settings;
    std::string message;
    // Only the layout is named, so channel B must come from the preset: the default is A. The same
    // settings object then goes through two more reads.
    ASSERT_EQ(Read({{"Layout", "tigard"}}, settings, message), 0);
    EXPECT_EQ(settings.channel, 'B');
    EXPECT_EQ(settings.layout.initValue, 0x0038);
    EXPECT_EQ(settings.layout.trst.data, 0x0010);
    ASSERT_EQ(Read({{"Layout", "Olimex-ARM-USB-TINY-H"}, {"Interface", "b"}, {"Serial", "OL12AB"}, {"Index", "2"},
                    {"Frequency", "30000000"}, {"SampleEdge", "Falling"}, {"Srst", "0x0400,high"}},
                   settings, message),
              0);
    EXPECT_EQ(settings.vid, 0x15ba);
    EXPECT_EQ(settings.pid, 0x002a);
    EXPECT_EQ(settings.channel, 'B');
    EXPECT_EQ(settings.serial, "OL12AB");
    EXPECT_EQ(settings.index, 2u);
    EXPECT_EQ(settings.frequencyHz, 30000000u);
    EXPECT_TRUE(settings.sampleFalling);
    // No Trst key was given, so the preset's signal must survive whole while Srst beside it is
    // replaced.
    EXPECT_EQ(settings.layout.trst, (FtdiSignal{0x0100, 0x0100, 0, false}));
    EXPECT_EQ(settings.layout.srst, (FtdiSignal{0x0400, 0, 0, true}));
    // Pid has no 0x prefix yet is read as hexadecimal: 6014 gives 0x6014, where a decimal reading
    // would give 0x177E.
    ASSERT_EQ(Read({{"Vid", "0x0403"}, {"Pid", "6014"}, {"LayoutInit", "0x0308,0x030b"}, {"Trst", "0x0100"},
                    {"Srst", "0x0200"}, {"Description", "UM232H"}},
                   settings, message),
              0);
    EXPECT_EQ(settings.pid, 0x6014);
    EXPECT_EQ(settings.description, "UM232H");
    EXPECT_EQ(settings.layout.initValue, 0x0308);
    EXPECT_EQ(settings.layout.initDirection, 0x030b);
    EXPECT_EQ(settings.layout.trst.data, 0x0100);
    EXPECT_EQ(settings.layout.srst.data, 0x0200);
}

struct BadCase {
    const char* key;
    const char* value;
    const char* message;
};

class BadValue : public testing::TestWithParam<BadCase> {};

TEST_P(BadValue, RefusedWithTheKeysName) {
    const BadCase c = GetParam();
    FtdiSettings settings;
    std::string message;
    EXPECT_EQ(Read({{c.key, c.value}}, settings, message), 1);
    // The expected text is only a prefix, so wording after it may change freely. A shorter message
    // gives a shorter substring and fails the comparison.
    EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message);
}

// Each row sets a single key, so a refusal can only come from that value. Several sit just past a
// limit: 0x10000 needs a 17th bit, and 99999999999 is above the 32-bit maximum of 4294967295. In
// "data 0x0200,noe 0x0004" the first mask is acceptable and the second alone causes the refusal.
INSTANTIATE_TEST_SUITE_P(
    Table, BadValue,
    testing::Values(BadCase{"Vid", "0x10000", "Bad Cable Vid"}, BadCase{"Vid", "ftdi", "Bad Cable Vid"},
                    BadCase{"Pid", "0x", "Bad Cable Pid"}, BadCase{"Index", "-1", "Bad Cable Index"},
                    BadCase{"Index", "1001", "Bad Cable Index"}, BadCase{"Interface", "E", "Bad Cable Interface"},
                    BadCase{"Interface", "AB", "Bad Cable Interface"}, BadCase{"Frequency", "0", "Bad Cable Frequency"},
                    BadCase{"Frequency", "6MHz", "Bad Cable Frequency"},
                    BadCase{"Frequency", "99999999999", "Bad Cable Frequency"},
                    BadCase{"SampleEdge", "both", "Bad Cable SampleEdge"},
                    BadCase{"LayoutInit", "0x0008", "Bad Cable LayoutInit"}, BadCase{"Trst", "data", "Bad Cable Trst"},
                    BadCase{"Srst", "0x1,0x2,0x4", "Bad Cable Srst"},
                    // A reset line on TCK, TDI, TDO or TMS, in any of its forms.
                    BadCase{"Trst", "data 0x0001", "Bad Cable Trst"}, BadCase{"Trst", "oe 0x0008", "Bad Cable Trst"},
                    BadCase{"Srst", "data 0x0200,noe 0x0004", "Bad Cable Srst"},
                    BadCase{"Srst", "0x0002", "Bad Cable Srst"},
                    BadCase{"Layout", "olimex", "Unknown Cable Layout !\nCable layouts: olimex-arm-usb-tiny-h, "}));

}  // namespace
