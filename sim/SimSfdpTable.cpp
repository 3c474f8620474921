#include "sim/SimSfdpTable.h"

#include <algorithm>

namespace {

void PutDword(std::vector<uint8_t>& table, uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) table[at + static_cast<uint32_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A time as a count of `units` (the field holds count - 1 in `countBits` bits): the smallest
// unit of `unitsUs` whose count fits. Returns the field's value (unit code above the count).
uint32_t TimeField(uint64_t timeUs, const uint64_t (&unitsUs)[4], int countBits) {
    const uint64_t maxCount = uint64_t{1} << countBits;
    for (uint32_t unit = 0; unit < 4; ++unit) {
        uint64_t count = (timeUs + unitsUs[unit] - 1) / unitsUs[unit];
        if (count == 0) count = 1;
        if (count <= maxCount) return (unit << countBits) | static_cast<uint32_t>(count - 1);
    }
    return (3u << countBits) | static_cast<uint32_t>(maxCount - 1);
}

// The time a TimeField stands for.
uint64_t FieldTime(uint32_t field, const uint64_t (&unitsUs)[4], int countBits) {
    return (uint64_t{field & ((1u << countBits) - 1u)} + 1) * unitsUs[(field >> countBits) & 3u];
}

// The multiplier field N of "maximum = 2 (N + 1) typical", 0..15.
uint32_t Multiplier(uint64_t typical, uint64_t maximum) {
    if (typical == 0 || maximum <= 2 * typical) return 0;
    const uint64_t n = (maximum + 2 * typical - 1) / (2 * typical) - 1;
    return static_cast<uint32_t>(std::min<uint64_t>(n, 15));
}

}  // namespace

std::vector<uint8_t> BuildSimSfdpTable(const SimSpiFlashConfig& c) {
    const bool fourByte = c.HasFourByteMode();
    const bool fourByteTable = c.HasFourByteOpcodes();
    std::vector<uint8_t> t(fourByteTable ? kSimSfdpFourByteTable + 8 : kSimSfdpBasicTable + 64, 0xFF);
    // Header: signature "SFDP", revision 1.6, number of parameter headers - 1, 0xFF.
    PutDword(t, 0, 0x50444653);
    t[4] = 0x06;
    t[5] = 0x01;
    t[6] = fourByteTable ? 1 : 0;
    t[7] = 0xFF;
    // Parameter headers: ID LSB, minor, major, length in DWORDs, 24-bit pointer, ID MSB.
    const uint8_t basic[8] = {0x00, 0x06, 0x01, 16, kSimSfdpBasicTable, 0, 0, 0xFF};
    std::copy(std::begin(basic), std::end(basic), t.begin() + 8);
    if (fourByteTable) {
        const uint8_t fourByteHeader[8] = {0x84, 0x00, 0x01, 2, kSimSfdpFourByteTable, 0, 0, 0xFF};
        std::copy(std::begin(fourByteHeader), std::end(fourByteHeader), t.begin() + 16);
    }

    const uint32_t b = kSimSfdpBasicTable;
    auto dword = [&](int n, uint32_t value) { PutDword(t, b + 4 * static_cast<uint32_t>(n - 1), value); };
    // 1: 4 KiB erase (bits 1:0 = 01, opcode 0x20 in 15:8), write granularity 64 bytes or more
    // (bit 2), address bytes (18:17), 1-1-4 fast read (bit 22); unused bits set.
    dword(1, 0xFF800000u | (c.quadRead ? 1u << 22 : 0) | ((fourByte ? 1u : 0u) << 17) | (0x20u << 8) | 0xE0u |
                 0x04u | 0x01u);
    // 2: density in bits - 1.
    dword(2, c.sizeBytes * 8u - 1u);
    // 3: 1-1-4 read opcode in 31:24, 8 dummy clocks in 20:16, no mode clocks; no 1-4-4.
    dword(3, c.quadRead ? (0x6Bu << 24) | (8u << 16) : 0);
    dword(4, 0);                 // no 1-1-2, 1-2-2
    dword(5, 0xFFFFFFEEu);       // no 2-2-2, 4-4-4
    dword(6, 0x0000FFFFu);
    dword(7, 0x0000FFFFu);
    // 8, 9: erase types 1 to 4 (size 2^N, opcode): 4 KiB 0x20, 32 KiB 0x52, 64 KiB 0xD8.
    dword(8, 0x0C | (0x20u << 8) | (0x0Fu << 16) | (0x52u << 24));
    dword(9, 0x10 | (0xD8u << 8));
    // 10: typical erase times (count 5 bits, units 1 ms, 16 ms, 128 ms, 1 s) and the multiplier.
    static constexpr uint64_t kEraseUnits[4] = {1000, 16000, 128000, 1000000};
    const uint64_t sector = uint64_t{c.sectorEraseTimeMs} * 1000, block = uint64_t{c.blockEraseTimeMs} * 1000;
    const uint64_t half = block * 2 / 3;
    const uint32_t sectorField = TimeField(sector, kEraseUnits, 5), halfField = TimeField(half, kEraseUnits, 5),
                   blockField = TimeField(block, kEraseUnits, 5);
    // One multiplier for every erase type (and the chip erase): the one that covers them all.
    const uint64_t blockMax = uint64_t{c.blockEraseTimeMaxMs} * 1000;
    const uint32_t eraseMultiplier =
        std::max({Multiplier(FieldTime(sectorField, kEraseUnits, 5), uint64_t{c.sectorEraseTimeMaxMs} * 1000),
                  Multiplier(FieldTime(halfField, kEraseUnits, 5), blockMax * 2 / 3),
                  Multiplier(FieldTime(blockField, kEraseUnits, 5), blockMax)});
    dword(10, eraseMultiplier | (sectorField << 4) | (halfField << 11) | (blockField << 18));
    // 11: program multiplier, page size 2^8, page program time (count 5 bits, 8 or 64 us),
    // byte program times (4 bits, 1 or 8 us), chip erase (5 bits, 16 ms, 256 ms, 4 s, 64 s).
    static constexpr uint64_t kPageUnits[4] = {8, 64, 64, 64};
    static constexpr uint64_t kByteUnits[4] = {1, 8, 8, 8};
    static constexpr uint64_t kChipUnits[4] = {16000, 256000, 4000000, 64000000};
    const uint32_t page = TimeField(c.programTimeUs, kPageUnits, 5) & 0x3F;
    const uint32_t firstByte = TimeField(c.programTimeUs / 16 + 1, kByteUnits, 4) & 0x1F;
    const uint32_t nextByte = TimeField(c.programTimeUs / 256 + 1, kByteUnits, 4) & 0x1F;
    dword(11, 0x80000000u | Multiplier(c.programTimeUs, c.programTimeMaxUs) | (8u << 4) | (page << 8) |
                  (firstByte << 14) | (nextByte << 19) | (TimeField(c.ChipEraseTimeUs(false), kChipUnits, 5) << 24));
    dword(12, 0xFFFFFFFFu);      // no suspend and resume
    dword(13, 0xFFFFFFFFu);
    // 14: deep power-down supported (bit 31 = 0): enter 0xB9, exit 0xAB, 3 us; status by 0x05.
    dword(14, (0xB9u << 23) | (0xABu << 15) | (1u << 13) | (2u << 8) | (1u << 2) | 0x3u);
    // 15: quad-enable requirement.
    dword(15, static_cast<uint32_t>(c.quadEnable & 7) << 20);
    // 16: 4-byte mode entered by 0xB7 (and dedicated opcodes), left by 0xE9, soft reset or a
    // power cycle; soft reset by 0x66, 0x99; non-volatile status register 1.
    uint32_t d16 = (1u << 12) | 0x01u;
    if (fourByte) d16 |= ((0x01u | (fourByteTable ? 0x20u : 0)) << 24) | (1u << 14) | (1u << 20) | (1u << 21);
    dword(16, d16);

    if (fourByteTable) {
        // 4-byte instructions: read 0x13 (bit 0), fast read 0x0C (1), 1-1-4 0x6C (4), page
        // program 0x12 (6), erase types 1 to 3 (9 to 11); then their erase opcodes.
        const uint32_t f = kSimSfdpFourByteTable;
        PutDword(t, f, 0x1u | 0x2u | (c.quadRead ? 0x10u : 0) | 0x40u | 0x200u | 0x400u | 0x800u);
        PutDword(t, f + 4, 0x21u | (0x5Cu << 8) | (0xDCu << 16) | (0xFFu << 24));
    }
    return t;
}
