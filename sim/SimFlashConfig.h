#pragma once
// The simulated NOR flash chip's settings: command set, geometry, timing, IDs and the unlock
// addresses it decodes.
#include <cstdint>
#include <vector>

struct SimFlashSector {
    uint32_t start = 0;  // byte address
    uint32_t size = 0;   // bytes
};

struct SimFlashConfig {
    // CFI primary command set: 0x0002 AMD/Fujitsu standard, 0x0001 Intel/Sharp extended, 0x0003
    // Intel standard (both Intel ones behave alike here).
    uint16_t commandSet = 0x0002;
    int dataWidth = 2;                   // bytes per word: 1 (x8) or 2 (x16)
    int addrWidth = 20;                  // address lines
    std::vector<SimFlashSector> sectors; // covering the chip from byte 0 upward
    uint32_t programTimeUs = 20;         // per programmed word
    uint32_t eraseTimeMs = 500;          // per erased sector
    uint16_t manufacturerId = 0x01;
    uint16_t deviceId = 0x2249;
    uint32_t unlock1 = 0x555;            // AMD: word address in x16 mode, byte address in x8 mode
    uint32_t unlock2 = 0x2AA;

    bool IntelCommands() const { return commandSet == 0x0001 || commandSet == 0x0003; }

    uint32_t SizeBytes() const { return (1u << addrWidth) * static_cast<uint32_t>(dataWidth); }
};
