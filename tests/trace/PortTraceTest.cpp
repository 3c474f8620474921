// The port traffic of every command on the demo board, pinned access by access: T, R, W -v, V,
// E -v and A -v run in turn on one simulated board (each in a process of its own, as the tool
// runs), and every write, read and pause the cable makes on its port back end is compared with
// the trace recorded in tests/trace/data. The traces were recorded before the cable was rebuilt
// over the scan-level interface and must never change.
//
// BSRFLASH_RECORD_TRACES=1 in the environment writes the traces anew instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/DemoBoard.h"
#include "support/PortTrace.h"
#include "support/RunBinary.h"
#include "support/TraceRun.h"

namespace {

const std::string kDataDir = BSRFLASH_SOURCE_DIR "/tests/trace/data";

struct TraceCase {
    const char* name;  // trace file name without ".trace"
    std::vector<std::string> args;
};

// Short ranges keep the traces small, yet the second read and the blank check span more than a
// hundred words. W and V take an odd length, which the demo's bit order rounds up to a whole
// word; the second read reads back what W wrote; A works in the second erase block.
const TraceCase kCases[] = {
    {"T", {"T"}},
    {"R", {"R", "-f", "read.bin", "-s", "0", "-l", "6"}},
    {"W-v", {"W", "-v", "-f", "in.bin", "-s", "2", "-l", "81"}},
    {"V", {"V", "-f", "in.bin", "-s", "2", "-l", "81"}},
    {"R-written", {"R", "-f", "read.bin", "-s", "0", "-l", "210"}},
    {"E-v", {"E", "-v", "-s", "0", "-l", "300"}},
    {"A-v", {"A", "-v", "-f", "in.bin", "-s", "8192", "-l", "34"}},
};

const std::string kHeader =
    "# Port trace of bsrflash on the demo board (see tests/trace/PortTraceTest.cpp), packed:\n"
    "# \"* <back> <count>\" repeats <count> lines from <back> lines before the end so far.\n";

bool Recording() {
    const char* value = std::getenv("BSRFLASH_RECORD_TRACES");
    return value != nullptr && std::string(value) == "1";
}

TEST(PortTrace, EveryCommandOnTheDemoBoardMakesTheRecordedTraffic) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    DemoBoard board("trace");
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), PatternBytes(256, 13)));
    for (const TraceCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TraceRunResult run = RunTraced(board, c.args);
        ASSERT_TRUE(run.ran) << run.problem;
        const std::string path = kDataDir + "/" + c.name + ".trace";
        const std::string text = FormatPortTrace(run.trace);
        if (Recording()) {
            ASSERT_EQ(UnpackTrace(PackTrace(text)), text);
            ASSERT_TRUE(WriteTextFile(path, kHeader + PackTrace(text))) << path;
            EXPECT_EQ(run.status, 0) << run.output;
            continue;
        }
        const std::string expected = UnpackTrace(ReadTextFile(path));
        ASSERT_FALSE(expected.empty()) << "no recorded trace " << path;
        EXPECT_EQ(FirstTraceDifference(expected, text), "") << path;
        EXPECT_EQ(run.status, 0) << run.output;
    }
}

}  // namespace
