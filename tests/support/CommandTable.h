#pragma once
// The flash-operation command table the end-to-end comparisons run twice, once on the
// in-process simulated board and once on the same board reached another way (bsrflash-sim over
// remote_bitbang, the emulated FTDI adapter): the data files both start from, the commands in
// order, and the files the commands write. Both runs must give the same statuses, outputs,
// files and flash image after every command.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CommandTable {
    // Name and bytes of each data file the commands read.
    static std::vector<std::pair<std::string, std::vector<uint8_t>>> Inputs();
    // The commands, without "-c <fcd file>".
    static const std::vector<std::vector<std::string>>& Runs();
    // The data files the commands write.
    static const std::vector<std::string>& Outputs();
    // What the data file "in.bin" holds (the commands write it at 65536 and read it back).
    static std::vector<uint8_t> WrittenData();
    // A command as one line, for a trace.
    static std::string Shown(const std::vector<std::string>& args);
};
