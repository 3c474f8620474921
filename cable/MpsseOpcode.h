#pragma once
// MPSSE command bytes (FTDI AN_108) the cable and the emulated engine share.
#include <cstdint>

namespace mpsse {
// Shift command bits.
constexpr uint8_t kWriteNeg = 0x01;  // data out on the falling edge
constexpr uint8_t kBitMode = 0x02;   // bit count, else byte count
constexpr uint8_t kReadNeg = 0x04;   // TDO in on the falling edge
constexpr uint8_t kLsbFirst = 0x08;
constexpr uint8_t kWriteTdi = 0x10;
constexpr uint8_t kReadTdo = 0x20;
constexpr uint8_t kWriteTms = 0x40;

// JTAG shifts: TDI/TMS out on the falling edge, LSB first.
constexpr uint8_t kBytesOut = kWriteTdi | kLsbFirst | kWriteNeg;          // 0x19
constexpr uint8_t kBitsOut = kBytesOut | kBitMode;                        // 0x1B
constexpr uint8_t kTmsOut = kWriteTms | kLsbFirst | kBitMode | kWriteNeg; // 0x4B

constexpr uint8_t kSetLow = 0x80;   // value, direction of ADBUS
constexpr uint8_t kReadLow = 0x81;
constexpr uint8_t kSetHigh = 0x82;  // value, direction of ACBUS
constexpr uint8_t kReadHigh = 0x83;
constexpr uint8_t kLoopbackOn = 0x84;
constexpr uint8_t kLoopbackOff = 0x85;
constexpr uint8_t kDivisor = 0x86;  // low, high
constexpr uint8_t kSendImmediate = 0x87;
constexpr uint8_t kDivBy5Off = 0x8A;
constexpr uint8_t kDivBy5On = 0x8B;
constexpr uint8_t kThreePhaseOn = 0x8C;
constexpr uint8_t kThreePhaseOff = 0x8D;
constexpr uint8_t kClockBits = 0x8E;   // n: n + 1 clocks without data
constexpr uint8_t kClockBytes = 0x8F;  // low, high: (n + 1) * 8 clocks without data
constexpr uint8_t kAdaptiveOn = 0x96;
constexpr uint8_t kAdaptiveOff = 0x97;
constexpr uint8_t kBadCommand = 0xFA;  // the answer to a byte the engine does not know, before it

// ADBUS pins of the JTAG engine.
constexpr uint16_t kPinTck = 0x0001;
constexpr uint16_t kPinTdi = 0x0002;
constexpr uint16_t kPinTdo = 0x0004;
constexpr uint16_t kPinTms = 0x0008;

// At most this many TMS bits per command (some FT2232 parts misbehave at 7).
constexpr int kMaxTmsBits = 6;
}  // namespace mpsse
