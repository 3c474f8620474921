#pragma once
// The values of an FCD file's [Flash] section that describe the chip rather than its wiring,
// as the file gives them or as the identify command derives them from the chip.
#include <cstdint>
#include <utility>
#include <vector>

#include "flash/FlashCfiTable.h"
#include "flash/ProgramSettings.h"

struct FlashSection {
    using Cycles = std::vector<std::pair<uint32_t, uint32_t>>;  // (address, data) per cycle

    int addrWidth = 0;
    int dataWidth = 0;
    bool cyclesKnown = true;   // false: a command set without known cycles
    Cycles writeCmd;
    Cycles eraseCmd;
    Cycles readCmd;            // before each read walk (Intel: back to read array)
    int eraseDelay = -1;       // milliseconds; -1: not known
    std::vector<FlashCfiRegion> blocks;  // size and count pairs from address 0 upward
    // How to program (keys Poll, Program, BufferSize). The chip's: the polling style of its
    // command set (None: not known), buffered programming where its write buffer works with the
    // tool's buffer cycles, and its write buffer in bytes (0: none).
    PollMode poll = PollMode::None;
    ProgramMode program = ProgramMode::Word;
    int32_t bufferBytes = 0;
    // The chip's typical times (keys WordProgramTime, BufferProgramTime in us, BlockEraseTime
    // in ms; 0: not known), before which a poll does not ask.
    int32_t wordTimeUs = 0;
    int32_t bufferTimeUs = 0;
    int32_t eraseTimeMs = 0;
    int32_t wordTimeMaxUs = 0;  // key WordProgramTimeMax (us; 0: not known)
};
