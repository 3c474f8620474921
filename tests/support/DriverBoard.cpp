/*
 * Runs the same commands on two scratch boards, one in process and one behind another cable
 * driver, and compares what they leave behind. Every change goes through Set, which rewrites
 * board.fcd, so a board is ready to run as soon as it is constructed. The comparisons run the
 * commands in the order given on boards that keep their image, so each command starts from what
 * the earlier ones left.
 */
#include "support/DriverBoard.h"

#include <gtest/gtest.h>

#include "support/CommandTable.h"

namespace {
const std::string kExamples = std::string(BSRFLASH_SOURCE_DIR) + "/examples";
}

// The BSDL path is absolute because the tool runs inside the scratch directory; the other names
// stay relative, so no directory name can make two outputs differ.
DriverBoard::DriverBoard(const std::string& name, const std::string& example) : dir(name) {
    text = SetIniValue(ReadTextFile(kExamples + "/" + example), "Chain", "Device", kExamples + "/demo.bsd");
    text = SetIniValue(text, "Simulator", "Image", "sim-flash.bin");
    text = SetIniValue(text, "Simulator", "Log", "sim-board.log");
    WriteTextFile(dir.File("board.fcd"), text);
}

DriverBoard& DriverBoard::On(const std::string& driver, const std::string& frequency) {
    Set("Cable", "Driver", driver);
    Set("Cable", "Frequency", frequency);
    return Set("Flash", "WriteDelay", "20");
}

DriverBoard& DriverBoard::Set(const std::string& section, const std::string& key, const std::string& value) {
    text = SetIniValue(text, section, key, value);
    WriteTextFile(dir.File("board.fcd"), text);
    return *this;
}

RunResult DriverBoard::Run(std::vector<std::string> args) {
    args.insert(args.end(), {"-c", "board.fcd"});
    return RunBsrflash(args, dir.path());
}

// An empty log passes, but a log with text needs the zero count. The leading space in the search
// keeps 10 faults from passing as 0 faults.
void ExpectNoBoardFault(const std::string& log) {
    EXPECT_TRUE(log.empty() || log.find(" 0 faults") != std::string::npos) << log;
    EXPECT_EQ(log.find("fault at"), std::string::npos) << log;
}

// The local board is the reference and keeps the driver settings of the example file.
void ExpectCommandTableAsInProcess(DriverBoard& board, const std::string& localName) {
    DriverBoard local(localName);
    for (const auto& [name, bytes] : CommandTable::Inputs()) {
        WriteBytes(local.dir.File(name), bytes);
        WriteBytes(board.dir.File(name), bytes);
    }
    for (const auto& args : CommandTable::Runs()) {
        SCOPED_TRACE(CommandTable::Shown(args));
        const RunResult a = local.Run(args);
        const RunResult b = board.Run(args);
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(b.err, "");
        EXPECT_EQ(board.Image(), local.Image());
        for (const std::string& file : CommandTable::Outputs())
            EXPECT_EQ(board.Bytes(file), local.Bytes(file)) << file;
        ExpectNoBoardFault(local.Log());
        ExpectNoBoardFault(board.Log());
    }
    // The data really went through: what W wrote is in the image (in chip order: the demo board
    // wires its data bus byte-swapped), and R gave it back.
    const std::vector<uint8_t> image = board.Image();
    const std::vector<uint8_t> written = CommandTable::WrittenData();
    // ASSERT leaves the function here, so a short image is reported instead of being indexed past
    // its end.
    ASSERT_GE(image.size(), 65536 + written.size());
    std::vector<uint8_t> chipOrder(written.size());
    // Flipping bit 0 of the index swaps the bytes of each 16-bit word: written bytes 0, 1, 2, 3
    // are looked up at 65537, 65536, 65539, 65538. This presumes an even length.
    for (size_t i = 0; i < written.size(); ++i) chipOrder[i] = image[65536 + (i ^ 1)];
    EXPECT_EQ(chipOrder, written);
    EXPECT_EQ(board.Bytes("o2.bin"), written);
}

void ExpectRunsAsInProcess(DriverBoard& local, DriverBoard& board, const std::vector<std::vector<std::string>>& runs,
                           bool allSucceed) {
    for (const auto& args : runs) {
        SCOPED_TRACE(CommandTable::Shown(args));
        const RunResult a = local.Run(args);
        const RunResult b = board.Run(args);
        // Comparing the two runs alone would also pass when both fail in the same way, hence the
        // separate check for status 0.
        if (allSucceed) {
            EXPECT_EQ(b.status, 0) << b.out;
        }
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(board.Image(), local.Image());
        ExpectNoBoardFault(board.Log());
    }
}

void ExpectReadFailsKeepingTheFile(DriverBoard& board, const std::string& message, bool last) {
    // The old content is 40 bytes against the 65536 asked for, so even a partly written result
    // would show in the final comparison.
    const std::vector<uint8_t> old = PatternBytes(40, 4);
    WriteBytes(board.dir.File("keep.bin"), old);
    const RunResult r = board.Run({"R", "-f", "keep.bin", "-l", "65536"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("SUCCESS"), std::string::npos) << r.out;
    const std::string tail = last ? message + "\n" + kStop : kStop;
    if (!last) {
        EXPECT_NE(r.out.find(message + "\n"), std::string::npos) << r.out;
    }
    // Without this check the subtraction below would wrap for a short output and substr would
    // throw.
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_EQ(board.Bytes("keep.bin"), old);
}
