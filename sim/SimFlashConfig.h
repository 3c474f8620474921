#pragma once
// The simulated NOR flash chip's settings: geometry, timing, IDs and the unlock addresses it
// decodes.
#include <cstdint>
#include <vector>

struct SimFlashSector {
    uint32_t start = 0;  // byte address
    uint32_t size = 0;   // bytes
};

struct SimFlashConfig {
    int dataWidth = 2;                   // bytes per word: 1 (x8) or 2 (x16)
    int addrWidth = 20;                  // address lines
    std::vector<SimFlashSector> sectors; // covering the chip from byte 0 upward
    uint32_t programTimeUs = 20;         // per programmed word
    uint32_t eraseTimeMs = 500;          // per erased sector
    uint16_t manufacturerId = 0x01;
    uint16_t deviceId = 0x2249;
    uint32_t unlock1 = 0x555;            // word address in x16 mode, byte address in x8 mode
    uint32_t unlock2 = 0x2AA;

    uint32_t SizeBytes() const { return (1u << addrWidth) * static_cast<uint32_t>(dataWidth); }
};
