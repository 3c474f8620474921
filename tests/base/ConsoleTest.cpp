// The console: messages by level and the debug flag, and the recording sink that tests read
// the output through.
#include <gtest/gtest.h>

#include <string>

#include "base/Console.h"
#include "base/RecordingSink.h"

namespace {

// Each test prints while a RecordingSink is in scope and compares the text it caught: levels 0 and
// -1 print either way, level 2 needs debug mode, and a null message adds nothing.
TEST(Console, MessagesAboveLevelZeroNeedTheDebugFlag) {
    const bool debug = DebugMode();
    struct Case {
        bool debug;
        const char* expected;
    } cases[] = {{false, "always|none|"}, {true, "always|none|debug|"}};
    for (const Case& c : cases) {
        SetDebugMode(c.debug);
        RecordingSink sink;
        PrintMessage("always|", 0);
        PrintMessage(std::string("none|"), -1);
        PrintMessage("debug|", 2);
        PrintMessage(nullptr, 0);
        EXPECT_EQ(sink.Text(), c.expected) << c.debug;
    }
    // The flag outlives the test, so the value found at the start is put back.
    SetDebugMode(debug);
}

TEST(Console, TextIsPrintedUnchangedAndNeverAsAFormat) {
    RecordingSink sink;
    PrintMessage("100%d %s\n", 0);
    ConsoleWrite(std::string("a\0b", 3));
    // Nine characters plus three; the explicit length keeps the zero byte in the comparison.
    EXPECT_EQ(sink.Take(), std::string("100%d %s\na\0b", 12));
    EXPECT_EQ(sink.Text(), "");
}

TEST(Console, ARecordingSinkPutsThePreviousSinkBack) {
    RecordingSink outer;
    {
        RecordingSink inner;
        PrintMessage("inner", 0);
        EXPECT_EQ(inner.Text(), "inner");
    }
    PrintMessage("outer", 0);
    EXPECT_EQ(outer.Text(), "outer");
}

}  // namespace
