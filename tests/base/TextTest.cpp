// The unsigned 64-bit number reader the serial numbers use.
#include <gtest/gtest.h>

#include <cstdint>

#include "base/Text.h"

namespace {

TEST(ParseUnsigned64, DigitsOnlyAndNoOverflow) {
    struct Case {
        const char* text;
        bool hexDefault;
        bool ok;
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
        uint64_t value = 7;
        EXPECT_EQ(ParseUnsigned64(c.text, value, c.hexDefault), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 7u) << c.text;
    }
}

}  // namespace
