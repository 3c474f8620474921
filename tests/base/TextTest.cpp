// Counts as people read them: a comma between groups of three digits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/Text.h"

namespace {

TEST(Text, GroupedDecimalPutsACommaBetweenGroupsOfThree) {
    const struct {
        uint64_t value;
        const char* text;
    } cases[] = {{0, "0"},           {999, "999"},           {1000, "1,000"},
                 {65229, "65,229"},  {100000, "100,000"},    {1234567, "1,234,567"},
                 {UINT64_MAX, "18,446,744,073,709,551,615"}};
    for (const auto& c : cases) EXPECT_EQ(GroupedDecimal(c.value), c.text) << c.value;
}

}  // namespace
