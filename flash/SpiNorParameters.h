#pragma once
// What the protocol needs to know of a serial NOR flash chip: geometry, opcodes, address mode,
// quad support and times, from its SFDP table or from the FCD file.
#include <cstdint>
#include <vector>

struct SpiEraseType {
    uint32_t bytes = 0;       // a power of two
    uint8_t opcode = 0;
    uint8_t opcode4 = 0;      // its 4-byte address opcode (0: none)
    int typicalMs = 0;        // 0: not known
    int maxMs = 0;
};

enum class SpiAddressMode : uint8_t { ThreeByte, ThreeOrFour, FourByte };

struct SpiNorParameters {
    uint64_t sizeBytes = 0;
    uint32_t pageBytes = 256;
    std::vector<SpiEraseType> erases;  // smallest first
    SpiAddressMode addressMode = SpiAddressMode::ThreeByte;
    // 1-1-4 fast read: opcode and clocks between the address and the data (mode + dummy).
    bool quadRead = false;
    uint8_t quadOpcode = 0x6B;
    int quadDummyClocks = 8;
    // Quad-enable requirement as SFDP codes it (see SpiNorFlash); -1: the table does not say.
    int quadEnable = -1;
    // 4-byte address opcodes the chip has: read 0x13, page program 0x12, 1-1-4 read 0x6C (the
    // erase types carry their own).
    bool read4 = false;
    bool program4 = false;
    bool quadRead4 = false;
    // How 4-byte mode is entered: 0xB7 (with write enable first where `enterWithWriteEnable`).
    bool enterB7 = false;
    bool enterWithWriteEnable = false;
    int programTypicalUs = 0;          // one page (0: not known)
    int programMaxUs = 0;
    int chipEraseTypicalMs = 0;
    int chipEraseMaxMs = 0;
    bool fromSfdp = false;

    // Needs 4-byte addresses: the chip is larger than 16 MiB.
    bool Large() const { return sizeBytes > (uint64_t{1} << 24); }
    // The erase type of exactly `bytes`, or nullptr.
    const SpiEraseType* Erase(uint32_t bytes) const {
        for (const SpiEraseType& type : erases)
            if (type.bytes == bytes) return &type;
        return nullptr;
    }
};
