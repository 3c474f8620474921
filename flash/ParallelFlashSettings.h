#pragma once
// The parallel NOR flash as the FCD file's [Flash] section describes it: the widths, the command
// cycles, the erase block layout, the delays, how it is programmed and polled, and the device
// pins of its lines (package pin names).
#include <array>
#include <cstdint>
#include <string>

#include "flash/EraseBlock.h"
#include "flash/ProgramSettings.h"

struct ParallelFlashSettings {
    static constexpr int kMaxCycles = 8;   // command cycles per table
    static constexpr int kMaxLines = 64;   // entries of each pin name table
    static constexpr int kMaxBlocks = 16;  // erase block entries (the file fills at most 8)

    int32_t eraseCycleCount = 0;
    std::array<uint32_t, kMaxCycles> eraseData{};
    std::array<uint32_t, kMaxCycles> eraseAddr{};
    int32_t writeCycleCount = 0;
    std::array<uint32_t, kMaxCycles> writeData{};
    std::array<uint32_t, kMaxCycles> writeAddr{};
    // Optional cycles sent before every read walk (R, V, blank check): parts that read their
    // status after a program or erase (Intel) go back to reading the array. None by default.
    int32_t readCycleCount = 0;
    std::array<uint32_t, kMaxCycles> readData{};
    std::array<uint32_t, kMaxCycles> readAddr{};
    int32_t dataWidth = 0;   // bytes, 1 to 4 after a successful read
    int32_t addrWidth = 0;   // address lines, 1 or more; dataWidth * 2^addrWidth < 2^31
    int32_t eraseDelay = 0;  // milliseconds after each erased block, never negative
    int32_t writeDelayUs = 0;  // microseconds after each programmed word's last cycle, 0..1000000
    std::array<std::string, kMaxLines> addrPinNames{};
    std::array<std::string, kMaxLines> dataPinNames{};
    std::array<EraseBlock, kMaxBlocks> eraseBlocks{};
    std::string csName;
    std::string rdName;
    std::string wrName;
    ProgramSettings programming;  // keys Poll, PollWrite, SkipBlank, Program, BufferSize
};
