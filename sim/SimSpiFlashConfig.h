#pragma once
// The simulated serial NOR flash chip's settings: size, JEDEC ID, what its SFDP table offers,
// its status registers at power-up and its program and erase times.
#include <cstdint>

struct SimSpiFlashConfig {
    static constexpr uint32_t kPageBytes = 256;
    static constexpr uint32_t kSectorBytes = 4096;
    static constexpr uint32_t kHalfBlockBytes = 32768;
    static constexpr uint32_t kBlockBytes = 65536;
    // Chips above this size have a 4-byte address mode.
    static constexpr uint32_t kThreeByteLimit = 16u << 20;

    uint32_t sizeBytes = 4u << 20;       // a power of two, 64 KiB to 256 MiB
    uint8_t jedecId[3] = {0xEF, 0x40, 0x16};  // manufacturer, memory type, capacity
    // Quad-enable requirement as the SFDP table codes it (JEDEC basic parameters, DWORD15 bits
    // 22:20): 0 no QE bit, 1 QE = SR2 bit 1 and a one-byte status write clears SR2, 2 QE = SR1
    // bit 6, 3 QE = SR2 bit 7 (read 0x3F, written by 0x3E), 4 and 5 QE = SR2 bit 1 (two-byte
    // 0x01 write; 0x35 reads SR2), 6 QE = SR2 bit 1 written by 0x31.
    int quadEnable = 4;
    bool quadRead = true;                // offers 1-1-4 fast read (0x6B)
    bool fourByteOpcodes = true;         // above 16 MiB: 0x13, 0x0C, 0x6C, 0x12, 0x21, 0x5C, 0xDC
    bool sfdp = true;                    // answers 0x5A with its table (else all ones)
    bool poweredDown = false;            // powers up in deep power-down (0xB9), left by 0xAB
    uint8_t status1 = 0;                 // the non-volatile bits at power-up (WIP and WEL clear)
    uint8_t status2 = 0;

    // Typical and worst-case times. Each operation's time is spread by its address, its ordinal
    // and the seed: mostly within 20 % of the typical, one in 64 anywhere up to the worst case
    // (max at or below typical: always the typical).
    uint32_t programTimeUs = 700;        // one page
    uint32_t programTimeMaxUs = 3000;
    uint32_t sectorEraseTimeMs = 45;     // 4 KiB
    uint32_t sectorEraseTimeMaxMs = 400;
    uint32_t blockEraseTimeMs = 150;     // 64 KiB (32 KiB: two thirds of it)
    uint32_t blockEraseTimeMaxMs = 2000;
    uint32_t statusWriteTimeMs = 10;
    uint32_t seed = 0;
    // For tests: an erase of the sector holding this byte address, or a program of the page
    // holding it, never finishes (-1: none).
    int64_t failEraseByte = -1;
    int64_t failProgramByte = -1;

    bool HasFourByteMode() const { return sizeBytes > kThreeByteLimit; }
    bool HasFourByteOpcodes() const { return HasFourByteMode() && fourByteOpcodes; }
    // Chip erase: every 64 KiB block's typical (or worst-case) time.
    uint64_t ChipEraseTimeUs(bool worst) const {
        const uint64_t blocks = sizeBytes / kBlockBytes == 0 ? 1 : sizeBytes / kBlockBytes;
        return blocks * (worst ? (blockEraseTimeMaxMs > blockEraseTimeMs ? blockEraseTimeMaxMs : blockEraseTimeMs)
                               : blockEraseTimeMs) * 1000;
    }
    // The time of the `ordinal`-th operation with typical and worst-case times, at `address`
    // (see above).
    uint64_t Spread(uint64_t typicalUs, uint64_t maximumUs, uint32_t address, uint64_t ordinal) const;
};
