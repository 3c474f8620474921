#pragma once
// The simulated NOR flash chip's settings: command set, geometry, timing, IDs and the unlock
// addresses it decodes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct SimFlashSector {
    uint32_t start = 0;  // byte address
    uint32_t size = 0;   // bytes
};

struct SimFlashConfig {
    // CFI primary command set: 0x0002 AMD/Fujitsu standard, 0x0701 SST (AMD cycles), 0x0001
    // Intel/Sharp extended, 0x0003 Intel standard (both Intel ones behave alike here).
    uint16_t commandSet = 0x0002;
    int dataWidth = 2;                   // bytes per word: 1 (x8) or 2 (x16)
    int addrWidth = 20;                  // address lines
    std::vector<SimFlashSector> sectors; // covering the chip from byte 0 upward
    uint32_t programTimeUs = 20;         // per programmed word (typical)
    uint32_t eraseTimeMs = 500;          // per erased sector (typical)
    // Worst cases: each sector's erase time and each word's program time lie between the
    // typical and the maximum, spread by its address (0: always the typical).
    uint32_t programTimeMaxUs = 0;
    uint32_t eraseTimeMaxMs = 0;
    // Write buffer in words (a power of two, 2..256; 0: the chip has none) and the time one
    // buffer takes to program (0: half the word program time per word of the buffer, at least
    // two words' time: 320 us for 32 words of 20 us, as data sheets give).
    uint32_t bufferWords = 0;
    uint32_t bufferProgramTimeUs = 0;
    // For tests: every program and erase takes up to this many microseconds longer, at random
    // from `finishSeed` (0: exactly its time).
    uint32_t finishSpreadUs = 0;
    uint32_t finishSeed = 1;
    // For tests: the sector holding this byte address never finishes erasing, and the word at
    // this byte address never finishes programming (-1: none).
    int64_t failEraseByte = -1;
    int64_t failProgramByte = -1;
    uint16_t manufacturerId = 0x01;
    uint16_t deviceId = 0x2249;
    // AMD parts with a three-word device ID (device 0x..7E) continue it at offsets 0x0E, 0x0F.
    uint16_t deviceId2 = 0;
    uint16_t deviceId3 = 0;
    uint32_t unlock1 = 0x555;            // AMD: word address in x16 mode, byte address in x8 mode
    uint32_t unlock2 = 0x2AA;

    // The time sector `index` takes to erase, and the word at `wordAddress` to program.
    uint64_t EraseTimeUs(int index) const;
    uint64_t ProgramTimeUs(uint32_t wordAddress) const;
    uint64_t BufferProgramTimeUs() const {
        if (bufferProgramTimeUs != 0) return bufferProgramTimeUs;
        return uint64_t{programTimeUs} * std::max<uint32_t>(2, bufferWords / 2);
    }
    bool EraseFails(int index) const;
    bool ProgramFails(uint32_t wordAddress) const {
        return failProgramByte >= 0 && uint64_t(failProgramByte) / uint64_t(dataWidth) == wordAddress;
    }

    bool IntelCommands() const { return commandSet == 0x0001 || commandSet == 0x0003; }

    uint32_t SizeBytes() const { return (1u << addrWidth) * static_cast<uint32_t>(dataWidth); }
};
