#include "support/DriverBoard.h"

#include <gtest/gtest.h>

#include "support/CommandTable.h"

namespace {
const std::string kExamples = std::string(BSRFLASH_SOURCE_DIR) + "/examples";
}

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

void ExpectNoBoardFault(const std::string& log) {
    EXPECT_TRUE(log.empty() || log.find(" 0 faults") != std::string::npos) << log;
    EXPECT_EQ(log.find("fault at"), std::string::npos) << log;
}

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
        EXPECT_EQ(board.Bytes("sim-flash.bin"), local.Bytes("sim-flash.bin"));
        for (const std::string& file : CommandTable::Outputs())
            EXPECT_EQ(board.Bytes(file), local.Bytes(file)) << file;
        ExpectNoBoardFault(local.Log());
        ExpectNoBoardFault(board.Log());
    }
    EXPECT_EQ(board.Bytes("o2.bin"), CommandTable::WrittenData());
}
