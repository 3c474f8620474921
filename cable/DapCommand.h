#pragma once
// CMSIS-DAP command and answer bytes the CMSIS-DAP cable and the emulated probe share.
#include <cstdint>

namespace dap {
constexpr uint8_t kInfo = 0x00;
constexpr uint8_t kConnect = 0x02;
constexpr uint8_t kDisconnect = 0x03;
constexpr uint8_t kSwjPins = 0x10;
constexpr uint8_t kSwjClock = 0x11;
constexpr uint8_t kJtagSequence = 0x14;
constexpr uint8_t kInvalid = 0xFF;  // the answer to a command the probe does not know

// DAP_Info ids.
constexpr uint8_t kInfoProduct = 0x02;
constexpr uint8_t kInfoSerial = 0x03;
constexpr uint8_t kInfoCapabilities = 0xF0;
constexpr uint8_t kInfoPacketCount = 0xFE;
constexpr uint8_t kInfoPacketSize = 0xFF;
constexpr uint8_t kCapabilityJtag = 0x02;
constexpr uint8_t kCapabilitySwd = 0x01;

constexpr uint8_t kPortJtag = 2;
constexpr uint8_t kOk = 0x00;
constexpr uint8_t kError = 0xFF;

// DAP_SWJ_Pins bits.
constexpr uint8_t kPinTck = 0x01;
constexpr uint8_t kPinTms = 0x02;
constexpr uint8_t kPinTdi = 0x04;
constexpr uint8_t kPinTdo = 0x08;
constexpr uint8_t kPinNtrst = 0x20;
constexpr uint8_t kPinNreset = 0x80;

// DAP_JTAG_Sequence info byte: cycles in bits 0-5 (0 means 64), TMS level, capture TDO.
constexpr uint8_t kSequenceTms = 0x40;
constexpr uint8_t kSequenceCapture = 0x80;
constexpr int kSequenceMaxCycles = 64;
}  // namespace dap
