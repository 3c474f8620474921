#pragma once
// The facts of a flash's CFI query table, as read from it (byte values of the table offsets).
#include <cstdint>
#include <vector>

struct FlashCfiRegion {
    uint32_t count = 0;  // blocks
    uint32_t size = 0;   // bytes per block
};

struct FlashCfiTable {
    uint16_t commandSet = 0;        // 0x13-0x14
    uint16_t primaryTable = 0;      // 0x15-0x16
    uint16_t alternateSet = 0;      // 0x17-0x18
    uint8_t sizeLog2 = 0;           // 0x27: 2^n bytes
    uint16_t interfaceCode = 0;     // 0x28-0x29
    uint8_t bufferLog2 = 0;         // 0x2A: 2^n bytes, 0 none
    // Exponents: typical word program (us), buffer program (us), block erase (ms), chip erase
    // (ms) at 0x1F-0x22, and the maxima as 2^n times the typical at 0x23-0x26 (0: not given).
    uint8_t typical[4] = {};
    uint8_t maximum[4] = {};
    std::vector<FlashCfiRegion> regions;  // in address order
    bool regionsReversed = false;   // a top-boot table listed its regions bottom first
    bool primaryFound = false;      // "PRI" at the primary table address
    char primaryMajor = 0;
    char primaryMinor = 0;
    uint8_t bootFlag = 0;           // AMD: 2 bottom boot, 3 top boot (0: not read)

    uint64_t SizeBytes() const { return sizeLog2 < 40 ? uint64_t{1} << sizeLog2 : 0; }
};
