/*
 * Supplies the data files, commands and result names for comparing two runs of the flash tool. The
 * commands build on one another: a write leaves data that later reads, verifies and erases work
 * on, so their order matters. The bytes come from PatternBytes with fixed seeds, so both runs
 * start from equal files.
 */
#include "support/CommandTable.h"

#include "support/DemoBoard.h"

std::vector<uint8_t> CommandTable::WrittenData() { return PatternBytes(1024, 1); }

std::vector<std::pair<std::string, std::vector<uint8_t>>> CommandTable::Inputs() {
    std::vector<uint8_t> modified = WrittenData();
    // Flipping bits 7 and 0 guarantees that byte 11 differs from in.bin, so bad.bin cannot equal
    // what was written.
    modified[11] ^= 0x81;
    modified[700] = 0;
    return {{"in.bin", WrittenData()},
            {"in2.bin", PatternBytes(300, 2)},
            {"odd.bin", PatternBytes(7, 3)},
            {"bad.bin", modified},
            {"keep.bin", PatternBytes(40, 4)}};
}

const std::vector<std::vector<std::string>>& CommandTable::Runs() {
    // With DemoBoard's 2097152-byte flash, the read at 2097136 has 16 bytes left and asks for 17,
    // one past the end.
    static const std::vector<std::vector<std::string>> runs = {
        {"T"},
        {"R", "-f", "o1.bin", "-s", "512"},
        {"W", "-v", "-f", "in.bin", "-s", "65536"},
        {"V", "-f", "in.bin", "-s", "65536"},
        {"R", "-f", "o2.bin", "-s", "65536", "-l", "1024"},
        {"R", "-v", "-f", "o3.bin", "-s", "65534", "-l", "8"},
        {"V", "-v", "-f", "bad.bin", "-s", "65536"},
        {"A", "-v", "-f", "in2.bin", "-s", "16384"},
        {"E", "-v", "-s", "16384", "-l", "8192"},
        {"V", "-f", "in2.bin", "-s", "16384"},
        {"W", "-f", "odd.bin", "-s", "8192"},
        {"R", "-f", "o4.bin", "-s", "8192", "-l", "8"},
        {"R", "-f", "keep.bin", "-s", "2097136", "-l", "17"},
        {"R", "-f", "keep.bin", "-s", "3", "-l", "4"},
        {"E", "-l", "-5"},
        {"X"},
        {"d"},
    };
    return runs;
}

const std::vector<std::string>& CommandTable::Outputs() {
    static const std::vector<std::string> outputs = {"o1.bin", "o2.bin", "o3.bin", "o4.bin", "keep.bin"};
    return outputs;
}

std::string CommandTable::Shown(const std::vector<std::string>& args) {
    std::string shown;
    for (const std::string& a : args) shown += (shown.empty() ? "" : " ") + a;
    return shown;
}
