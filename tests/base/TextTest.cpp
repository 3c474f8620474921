// The text helpers: the unsigned 64-bit number reader the serial numbers use, and counts
// grouped as people read them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/Text.h"

namespace {

TEST(ParseUnsigned64, DigitsOnlyAndNoOverflow) {
    struct Case {
        const char* text;
        // Lets bare digits be read as hexadecimal: "1FF00" gives 0x1FF00 with it set, while "1F"
        // is refused without it.
        bool hexDefault;
        bool ok;
        // Compared only when ok is true; the 0 in the refused rows is a filler.
        uint64_t value;
    } cases[] = {
        {"0", false, true, 0},
        {"4711", false, true, 4711},
        {"0x2a", false, true, 42},
        {"0X2A", false, true, 42},
        {"1FF00", true, true, 0x1FF00},
        {"18446744073709551615", false, true, UINT64_MAX},
        {"18446744073709551616", false, false, 0},   // one past
        {"0x10000000000000000", false, false, 0},    // 65 bits
        {"", false, false, 0},
        {"0x", false, false, 0},
        {"12x", false, false, 0},
        {"1F", false, false, 0},  // hex digits without 0x in decimal
        {"-1", false, false, 0},
        {" 1", false, false, 0},
    };
    for (const Case& c : cases) {
        // No accepted row expects 7, so a 7 afterwards shows that a refused text, even one that
        // overflows late, left the caller's variable untouched.
        uint64_t value = 7;
        EXPECT_EQ(ParseUnsigned64(c.text, value, c.hexDefault), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 7u) << c.text;
    }
}

// The rows sit on both sides of the first comma (999 and 1000) and cover leading groups of one,
// two and three digits, up to the 20 digits of UINT64_MAX.
TEST(GroupedDecimal, PutsACommaBetweenGroupsOfThree) {
    const struct {
        uint64_t value;
        const char* text;
    } cases[] = {{0, "0"},           {999, "999"},           {1000, "1,000"},
                 {65229, "65,229"},  {100000, "100,000"},    {1234567, "1,234,567"},
                 {UINT64_MAX, "18,446,744,073,709,551,615"}};
    for (const auto& c : cases) EXPECT_EQ(GroupedDecimal(c.value), c.text) << c.value;
}

}  // namespace
