// The INI lookups, held to one table of cases. On Linux the table runs against the reader that
// reads the file itself; on Windows against the profile functions and against that reader too,
// so any way in which the two differ shows up here (and is noted where the table says so).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/Ini.h"
#include "platform/IniFileReader.h"

namespace {

struct IniFile {
    std::string path;
    explicit IniFile(const std::string& text, const std::string& name = "ini_test.ini")
        : path(::testing::TempDir() + name) {
        std::ofstream(path, std::ios::binary) << text;
    }
    ~IniFile() { std::remove(path.c_str()); }
};

struct Reader {
    const char* name;
    std::string (*getString)(const std::string&, const std::string&, const std::string&, int,
                             const std::string&);
    int (*getInt)(const std::string&, const std::string&, int, const std::string&);
    bool (*hasSection)(const std::string&, const std::string&);
    bool profileFunctions;  // the Windows profile functions
};

std::vector<Reader> Readers() {
    std::vector<Reader> readers{{"file reader", IniFileGetString, IniFileGetInt, IniFileHasSection, false}};
#ifdef _WIN32
    readers.push_back({"profile functions", IniGetString, IniGetInt, IniHasSection, true});
#endif
    return readers;
}

const char* const kText =
    "; comment\n"
    "Loose=before any section\n"
    "[Chain]\n"
    "  Device =  dev.bsd  \n"
    "Tabbed\t=\tvalue\t\n"
    "Quoted=\"in quotes\"\n"
    "Inline=12 ; comment\n"
    "NoEquals\n"
    "Key With Blank=kb\n"
    "[flash]\r\n"
    "AddrWidth=20\r\n"
    "addrwidth=99\r\n"
    "Empty=\n"
    "Neg = -7x\n"
    "Plus=+5\n"
    "Hex=0x10\n"
    "Big=4294967298\n"
    "Huge=99999999999999999999\n"
    "Low=-4294967298\n"
    "Lead=  42abc\n"
    "Text=abc\n"
    ";D0=no\n"
    "[Flash]\n"
    "DataWidth=2\n"
    "[ Spaced ]\n"
    "S=1\n"
    "[EmptySection]\n"
    "[Last]\n"
    "Final=end";  // no line end after the last line

struct StringCase {
    const char* section;
    const char* key;
    const char* defaultValue;
    int capacity;
    const char* expected;
    const char* profileExpected = nullptr;  // where the profile functions differ (see IntCase)
};

const StringCase kStringCases[] = {
    {"chain", "DEVICE", "", 1024, "dev.bsd"},  // names ignore case, blanks trimmed
    {"Chain", "Device", "", 4, "dev"},          // cut to capacity - 1
    {"Chain", "Device", "", 1, ""},
    {"Chain", "Tabbed", "", 64, "value"},
    {"Chain", "Inline", "", 64, "12 ; comment"},  // no comments after a value
    {"Chain", "Key With Blank", "", 64, "kb"},
    {"Chain", "Quoted", "", 64, "\"in quotes\"", "in quotes"},  // Windows drops the quotes
    {"Chain", "NoEquals", "dflt", 64, "dflt"},
    {"Chain", "Loose", "dflt", 64, "dflt"},  // a key before any section belongs to none
    {"Flash", "Empty", "dflt", 64, ""},      // present but empty: empty, not the default
    {"Flash", "Missing", "dflt", 64, "dflt"},
    {"Flash", "Missing", "dflt", 3, "df"},  // the default is cut too
    {"Flash", "D0", "dflt", 64, "dflt"},    // a line starting with ';' is no key
    {"Flash", "DataWidth", "dflt", 64, "dflt"},  // only the first [Flash] counts
    {"Spaced", "S", "", 64, "1"},
    {"Last", "Final", "", 64, "end"},
    {"Nowhere", "Device", "dflt", 64, "dflt"},
};

struct IntCase {
    const char* section;
    const char* key;
    int defaultValue;
    int expected;
    // What the profile functions give where they differ from the file reader. The file reader
    // keeps its answer: an FCD file read on Linux today must give today's result. No FCD
    // integer key has a default other than 0, so the empty value reads the same everywhere.
    std::optional<int> profileExpected = std::nullopt;
};

const IntCase kIntCases[] = {
    {"Flash", "AddrWidth", 0, 20},   // the first of two keys that differ in case only
    {"Flash", "Neg", 0, -7},         // leading digits with their sign
    {"Flash", "Plus", 0, 5},
    {"Flash", "Hex", 7, 0, 16},      // decimal only; the profile functions take "0x" as hex
    {"Flash", "Lead", 0, 42},
    {"Flash", "Text", 7, 0},         // no digits: 0, not the default
    {"Flash", "Empty", 7, 0, 7},     // the profile functions give the default
    {"Flash", "Missing", 7, 7},
    {"Flash", "D0", 5, 5},
    {"Flash", "DataWidth", 0, 0},
    {"Flash", "Big", 0, 2147483647},    // beyond 32 bits: saturated (never wrapped to 2)
    {"Flash", "Huge", 0, 2147483647},
    {"Flash", "Low", 0, -2147483647 - 1},
    {"Nowhere", "AddrWidth", -3, -3},
};

struct SectionCase {
    const char* section;
    bool expected;
};

const SectionCase kSectionCases[] = {
    {"FLASH", true}, {"chain", true}, {"Spaced", true}, {"EmptySection", true},
    {"Last", true},  {"Nowhere", false}, {"", false},
};

TEST(Ini, EveryReaderFollowsTheTable) {
    IniFile ini(kText);
    for (const Reader& reader : Readers()) {
        SCOPED_TRACE(reader.name);
        for (const StringCase& c : kStringCases)
            EXPECT_EQ(reader.getString(c.section, c.key, c.defaultValue, c.capacity, ini.path),
                      reader.profileFunctions && c.profileExpected ? c.profileExpected : c.expected)
                << "[" << c.section << "] " << c.key << " capacity " << c.capacity;
        for (const IntCase& c : kIntCases)
            EXPECT_EQ(reader.getInt(c.section, c.key, c.defaultValue, ini.path),
                      reader.profileFunctions && c.profileExpected ? *c.profileExpected : c.expected)
                << "[" << c.section << "] " << c.key;
        for (const SectionCase& c : kSectionCases)
            EXPECT_EQ(reader.hasSection(c.section, ini.path), c.expected) << "[" << c.section << "]";
    }
}

TEST(Ini, MissingFileReadsEmpty) {
    for (const Reader& reader : Readers()) {
        SCOPED_TRACE(reader.name);
        EXPECT_EQ(reader.getString("A", "B", "dflt", 64, "/nonexistent/x.ini"), "dflt");
        EXPECT_EQ(reader.getInt("A", "B", 9, "/nonexistent/x.ini"), 9);
        EXPECT_FALSE(reader.hasSection("A", "/nonexistent/x.ini"));
    }
}

// A name without a folder is the file in the working folder, as for every other file the tool
// reads (the profile functions alone would look in the Windows folder).
TEST(Ini, ANameWithoutAFolderIsTheFileInTheWorkingFolder) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(::testing::TempDir());
    {
        IniFile ini("[Chain]\nDevice=here.bsd\n", "ini_bare.fcd");
        for (const Reader& reader : Readers()) {
            SCOPED_TRACE(reader.name);
            EXPECT_EQ(reader.getString("Chain", "Device", "", 64, "ini_bare.fcd"), "here.bsd");
            EXPECT_TRUE(reader.hasSection("Chain", "ini_bare.fcd"));
        }
    }
    std::filesystem::current_path(before);
}

}  // namespace
