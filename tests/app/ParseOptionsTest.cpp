/*
 * Checks in-process how ParseOptions turns an argument list into the global runOptions and what it
 * prints, how PrintRange shows a range, and that Beep leaves the output streams alone. The option
 * table drives one parameterized test that fills runOptions with stale values, parses, and
 * compares every field. Because runOptions is shared by the whole test program, the tests that
 * write to it put back a default RunOptions at their end. Output is captured around each call, and
 * a capture has to be fetched before the next one on the same stream starts.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/ParseOptions.h"
#include "app/PrintRange.h"
#include "app/RunOptions.h"
#include "platform/Beep.h"
#include "support/CaseName.h"

namespace {

// The defaults are what a parse leaves for options that were not given, so a row lists values only
// up to the last one that differs. Rows are filled by position: moving a field changes the meaning
// of every row that reaches it.
struct OptionCase {
    std::vector<const char*> args;  // after the program name
    int result;
    std::string output;             // everything ParseOptions prints
    // 0 is expected both when there is no command at all and when the command is an empty word.
    char command = 0;
    bool debugMode = false;
    bool verify = false;
    std::string fcdPath = "./default.fcd";
    std::string dataPath = "./zembo.bin";
    int32_t start = 0;
    int32_t length = -1;
};

// The line printed by a successful parse; refused command lines print only their error.
std::string Echo(const std::string& fcd, const std::string& data) {
    return "FCD File:" + fcd + "\t\tData File:" + data + "\n";
}

// Has to stand above kCases, which copies it: objects of one file are initialized from top to
// bottom.
const std::string kDefaultEcho = Echo("./default.fcd", "./zembo.bin");

// The command is the first character of its word, case kept and not checked: "write" gives 'w'.
// Options work in either case. A refused row still expects what was parsed before the error, as in
// "-s 4 -L", where start is 4. A leading zero does not mean octal, so "0100" is 100 and not 64.
const OptionCase kCases[] = {
    {{}, 1, "Too few parameters !\n\n"},
    {{"R"}, 0, kDefaultEcho, 'R'},
    {{"write"}, 0, kDefaultEcho, 'w'},
    {{""}, 0, kDefaultEcho, '\0'},
    {{"X", "-D", "-V"}, 0, kDefaultEcho, 'X', true, true},
    {{"e", "-d", "-v", "-d"}, 0, kDefaultEcho, 'e', true, true},
    {{"R", "-C", "a.fcd", "-F", "b.bin", "-S", "16", "-L", "32"}, 0, Echo("a.fcd", "b.bin"), 'R', false,
     false, "a.fcd", "b.bin", 16, 32},
    // Values are taken whatever they look like.
    {{"R", "-c", "-v", "-f", "-d"}, 0, Echo("-v", "-d"), 'R', false, false, "-v", "-d"},
    // The last occurrence wins.
    {{"R", "-c", "one.fcd", "-c", "two.fcd", "-s", "5", "-s", "7"}, 0, Echo("two.fcd", "./zembo.bin"), 'R',
     false, false, "two.fcd", "./zembo.bin", 7},
    // Signed decimal or 0x hexadecimal, saturating at the 32-bit limits.
    {{"R", "-s", "0x100", "-l", "-1"}, 0, kDefaultEcho, 'R', false, false, "./default.fcd", "./zembo.bin", 256, -1},
    {{"R", "-S", "0XaBcD", "-L", "0x0"}, 0, kDefaultEcho, 'R', false, false, "./default.fcd", "./zembo.bin",
     0xABCD, 0},
    {{"R", "-s", "  +42", "-l", "-17"}, 0, kDefaultEcho, 'R', false, false, "./default.fcd", "./zembo.bin",
     42, -17},
    {{"R", "-s", "0x7FFFFFFF", "-l", "-0x10"}, 0, kDefaultEcho, 'R', false, false, "./default.fcd",
     "./zembo.bin", INT32_MAX, -16},
    {{"R", "-s", "0x123456789", "-l", "0100"}, 0, kDefaultEcho, 'R', false, false, "./default.fcd",
     "./zembo.bin", INT32_MAX, 100},
    {{"R", "-s", "99999999999", "-l", "-99999999999"}, 0, kDefaultEcho, 'R', false, false, "./default.fcd",
     "./zembo.bin", INT32_MAX, INT32_MIN},
    // Anything after the digits, or no digits at all, is refused naming the option and value.
    {{"R", "-s", "0x1z"}, 1, "Bad number for option -s: 0x1z !\n\n", 'R'},
    {{"R", "-l", "12k"}, 1, "Bad number for option -l: 12k !\n\n", 'R'},
    {{"R", "-S", "100abc"}, 1, "Bad number for option -S: 100abc !\n\n", 'R'},
    {{"R", "-s", "  +42abc"}, 1, "Bad number for option -s:   +42abc !\n\n", 'R'},
    {{"R", "-l", "junk"}, 1, "Bad number for option -l: junk !\n\n", 'R'},
    {{"R", "-l", ""}, 1, "Bad number for option -l:  !\n\n", 'R'},
    {{"R", "-l", "0x"}, 1, "Bad number for option -l: 0x !\n\n", 'R'},
    {{"R", "-l", "-"}, 1, "Bad number for option -l: - !\n\n", 'R'},
    {{"R", "-s", "16 "}, 1, "Bad number for option -s: 16  !\n\n", 'R'},
    {{"R", "-s", "1.5"}, 1, "Bad number for option -s: 1.5 !\n\n", 'R'},
    {{"R", "-s", "0x-5"}, 1, "Bad number for option -s: 0x-5 !\n\n", 'R'},
    // Whole-word comparison.
    {{"R", "-debug"}, 1, "Unknown option !\n\n", 'R'},
    {{"R", "-"}, 1, "Unknown option !\n\n", 'R'},
    {{"R", "-v", "d"}, 1, "Unknown option !\n\n", 'R', false, true},
    {{"R", "-c"}, 1, "Missing value of option !\n\n", 'R'},
    {{"R", "-s", "4", "-L"}, 1, "Missing value of option !\n\n", 'R', false, false, "./default.fcd",
     "./zembo.bin", 4},
};

// The quotes make empty arguments and stray blanks visible, such as '16 ' against '16'.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << "bsrflash";
    for (const char* arg : c.args) *os << " '" << arg << "'";
}

class ParseOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ParseOptionsTest, FillsOptionsOrFails) {
    const OptionCase& c = GetParam();
    // Leftovers of an earlier parse must not survive.
    runOptions.debugMode = true;
    runOptions.verify = true;
    runOptions.fcdPath = "stale";
    runOptions.dataPath = "stale";
    runOptions.start = 99;
    runOptions.length = 99;
    // Unlike the fields above, this one starts at the value the row without arguments expects, so
    // that row does not tell whether the parser resets it.
    runOptions.command = 0;

    std::vector<const char*> argv{"bsrflash"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(nullptr);  // like the real argv; the parser must not need it
    ::testing::internal::CaptureStdout();
    // The count leaves out the closing null: for {"R"} the vector has three entries and argc is 2.
    int result = ParseOptions(static_cast<int>(argv.size() - 1), argv.data());
    // Fetched before the checks, since GoogleTest reports failures on stdout and an open capture
    // would swallow them.
    std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(runOptions.command, c.command);
    EXPECT_EQ(runOptions.debugMode, c.debugMode);
    EXPECT_EQ(runOptions.verify, c.verify);
    EXPECT_EQ(runOptions.fcdPath, c.fcdPath);
    EXPECT_EQ(runOptions.dataPath, c.dataPath);
    EXPECT_EQ(runOptions.start, c.start);
    EXPECT_EQ(runOptions.length, c.length);
    // Reached even after a mismatch, because EXPECT checks, unlike ASSERT, do not leave the test.
    runOptions = RunOptions{};
}

INSTANTIATE_TEST_SUITE_P(Table, ParseOptionsTest, ::testing::ValuesIn(kCases), CaseName());

// With argc 0 there is not even a program name, and argv[0] is already the closing null. The
// result must equal that of a bare program name.
TEST(ParseOptions, NoArgumentsAtAll) {
    const char* argv[] = {nullptr};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ParseOptions(0, argv), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Too few parameters !\n\n");
}

TEST(PrintRange, ShowsUnsignedDecimalAndUpperHex) {
    // The three numbers are printed as stored, none worked out from the others: in the last row
    // start and length are both -1, while end is INT32_MIN. Negative values appear as their 32-bit
    // unsigned pattern, so -1 becomes 4294967295.
    struct {
        int32_t start, end, length;
        const char* text;
    } cases[] = {
        {0, 256, 256, "Start From: 0 (0x0)\nEnd Before: 256 (0x100)\nTotal Byte: 256 (0x100)\n"},
        {0xABCDE, 0xABCDF, 1, "Start From: 703710 (0xABCDE)\nEnd Before: 703711 (0xABCDF)\nTotal Byte: 1 (0x1)\n"},
        {-1, INT32_MIN, -1,
         "Start From: 4294967295 (0xFFFFFFFF)\nEnd Before: 2147483648 (0x80000000)\n"
         "Total Byte: 4294967295 (0xFFFFFFFF)\n"},
    };
    for (const auto& c : cases) {
        runOptions.start = c.start;
        runOptions.end = c.end;
        runOptions.length = c.length;
        ::testing::internal::CaptureStdout();
        PrintRange();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.text);
    }
    runOptions = RunOptions{};
}

TEST(Beep, WritesNothingOnStdoutOrStderr) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // A bell character written to either stream would be caught here; it would also upset the
    // tests that compare the tool's output exactly.
    Beep(200, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
