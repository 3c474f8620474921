// The tool's whole output on the demo board, pinned as text in tests/e2e/data: the same text on
// every system (the Windows build's test runs compare its output, line ends made "\n", with the
// text recorded on Linux). The scratch directory is written <board> there, the project's
// examples folder <examples>.
//
// BSRFLASH_RECORD_TEXTS=1 in the environment writes the texts anew instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/DemoBoard.h"
#include "support/RunBinary.h"

namespace {

const std::string kDataDir = BSRFLASH_SOURCE_DIR "/tests/e2e/data";

bool Recording() {
    const char* value = std::getenv("BSRFLASH_RECORD_TEXTS");
    return value != nullptr && std::string(value) == "1";
}

// The output with every spelling of the board's directory made <board>.
std::string Portable(std::string text, const DemoBoard& board) {
    const std::string dir = board.File("");
    std::vector<std::string> spellings{dir, dir.substr(0, dir.size() - 1)};
    std::string backslashed = dir;
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    spellings.push_back(backslashed);
    for (const std::string& spelling : spellings) {
        if (spelling.empty()) continue;
        for (size_t at = text.find(spelling); at != std::string::npos; at = text.find(spelling, at))
            text.replace(at, spelling.size(), "<board>/");
    }
    const std::string examples = BSRFLASH_SOURCE_DIR "/examples/";
    for (size_t at = text.find(examples); at != std::string::npos; at = text.find(examples, at))
        text.replace(at, examples.size(), "<examples>/");
    return text;
}

void Check(const std::string& name, const RunResult& run, const DemoBoard& board) {
    const std::string path = kDataDir + "/" + name + ".txt";
    const std::string text = Portable(run.out, board);
    if (Recording()) {
        ASSERT_TRUE(WriteTextFile(path, text)) << path;
        return;
    }
    const std::string expected = ReadTextFile(path);
    ASSERT_FALSE(expected.empty()) << "no recorded text " << path;
    EXPECT_EQ(text, expected) << path;
}

TEST(DemoText, TestAndWriteWithVerifyPrintTheRecordedText) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    DemoBoard board("demo-text");
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), PatternBytes(1000, 7)));
    RunResult t = board.Run({"T"});
    EXPECT_EQ(t.status, 0) << t.out;
    Check("demo-T", t, board);
    RunResult w = board.Run({"W", "-v", "-f", "in.bin", "-s", "8192"});
    EXPECT_EQ(w.status, 0) << w.out;
    Check("demo-W-v", w, board);
    EXPECT_EQ(t.err + w.err, "");
}

// Auto with verify, then a read of the same range: the file comes back.
TEST(DemoText, AutoWithVerifyThenReadReturnsTheFile) {
    if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board";
    DemoBoard board("demo-auto");
    const std::vector<uint8_t> data = PatternBytes(3000, 11);
    ASSERT_TRUE(WriteBytes(board.File("in.bin"), data));
    RunResult a = board.Run({"A", "-v", "-f", "in.bin", "-s", "65536"});
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_NE(a.out.find(">>> SUCCESS <<<"), std::string::npos) << a.out;
    RunResult r = board.Run({"R", "-f", "out.bin", "-s", "65536", "-l", "3000"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadBytes(board.File("out.bin")), data);
    // R again over the existing file: replaced whole, nothing left beside it.
    RunResult again = board.Run({"R", "-f", "out.bin", "-s", "65536", "-l", "16"});
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(ReadBytes(board.File("out.bin")), std::vector<uint8_t>(data.begin(), data.begin() + 16));
    for (const std::string& name : board.Entries()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

}  // namespace
