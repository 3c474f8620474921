#pragma once
// The cable addresses its port at the standard base 0x378 (data 0x378, status 0x379, control
// 0x37A). Every back end decodes those addresses by their offset from that base, so the cable
// never learns where the port really is.
#include <cstdint>

constexpr uint16_t kCablePortBase = 0x378;
constexpr int kPortDataOffset = 0;
constexpr int kPortStatusOffset = 1;
constexpr int kPortControlOffset = 2;
// Status register bit that carries TDO.
constexpr uint8_t kPortStatusTdo = 0x10;
// Data register bits of the cable's lines.
constexpr uint8_t kTck = 0x01;
constexpr uint8_t kTms = 0x02;
constexpr uint8_t kTrst = 0x04;  // active low: set means not in reset
constexpr uint8_t kTdi = 0x40;

// Offset of `address` from the cable's base: 0, 1 or 2, or -1 for any other address.
constexpr int CablePortOffset(uint16_t address) {
    return (address >= kCablePortBase && address <= kCablePortBase + kPortControlOffset)
               ? address - kCablePortBase
               : -1;
}
