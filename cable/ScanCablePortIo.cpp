/*
 * Turns TAP sequences into ClockTms, Shift and Idle calls on the cable it owns. ResetTap leaves
 * the TAP in Select-DR-Scan, and each scan of at least one bit starts and ends there, so scans can
 * follow one another in any order. ShiftBits and ClockTap are bare steps that do not return there
 * by themselves. Captured bits are read from the buffers only after a Flush.
 */
#include "cable/ScanCablePortIo.h"

#include <algorithm>


namespace {
constexpr int kMaxShiftBits = 32;
}

void ScanCablePortIo::ResetTap() {
    cable->ClockTms(0xFF, 8, true);  // Test-Logic-Reset
    cable->Pause(1);
    // Bit 0 goes first, so 0x2 is TMS 0, then 1.
    cable->ClockTms(0x2, 2, false);  // Run-Test/Idle, Select-DR-Scan
}

uint32_t ScanCablePortIo::ShiftBits(int count, uint32_t value) {
    if (count <= 0 || count > kMaxShiftBits) return 0;
    uint8_t in[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                     static_cast<uint8_t>(value >> 24)};
    uint8_t out[4] = {};
    cable->Shift(count, in, out, true);  // ends in Exit1-xR
    cable->Flush();
    uint32_t result = static_cast<uint32_t>(out[0]) | static_cast<uint32_t>(out[1]) << 8 |
                      static_cast<uint32_t>(out[2]) << 16 | static_cast<uint32_t>(out[3]) << 24;
    // Shifting a 32-bit value by 32 is undefined, so a full-width result skips the mask; for 5
    // bits the mask is 0x1F.
    if (count < 32) result &= (1u << count) - 1;
    return result;
}

// `length` must be at least 1: the shift itself makes the step to Exit1-IR from which the two
// closing TMS ones start.
uint32_t ScanCablePortIo::ScanIr(int length, uint32_t opcode) {
    if (length > kMaxShiftBits) return 0;
    cable->ClockTms(0x1, 3, false);  // Select-IR-Scan, Capture-IR, Shift-IR
    const uint32_t result = ShiftBits(length, opcode);
    cable->ClockTms(0x3, 2, false);  // Update-IR, Select-DR-Scan
    return result;
}

void ScanCablePortIo::ShiftDrive(int count, const int* drive, int* capture) {
    if (count <= 0) return;
    const size_t bytes = static_cast<size_t>(count + 7) / 8;
    // Bits start at zero, so a null `drive` shifts zeros; drive[10] lands in byte 1, bit 2.
    tdi.assign(bytes, 0);
    if (drive != nullptr)
        for (int i = 0; i < count; ++i)
            if (drive[i] != 0) tdi[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
    if (capture != nullptr) tdo.assign(bytes, 0);
    cable->Shift(count, tdi.data(), capture != nullptr ? tdo.data() : nullptr, true);  // to Exit1-xR
    if (capture != nullptr) {
        cable->Flush();
        for (int i = 0; i < count; ++i) capture[i] = (tdo[static_cast<size_t>(i / 8)] >> (i % 8)) & 1;
    }
}

void ScanCablePortIo::ScanIrBits(int count, const int* drive, int* capture) {
    cable->ClockTms(0x1, 3, false);  // Select-IR-Scan, Capture-IR, Shift-IR
    ShiftDrive(count, drive, capture);
    cable->ClockTms(0x3, 2, false);  // Update-IR, Select-DR-Scan
}

void ScanCablePortIo::ScanDr(int count, const int* drive, int* capture) {
    cable->ClockTms(0x0, 2, false);  // Capture-DR, Shift-DR
    ShiftDrive(count, drive, capture);
    cable->ClockTms(0x3, 2, false);  // Update-DR, Select-DR-Scan
}

void ScanCablePortIo::ScanDrThenIdle(int count, const int* drive, int microseconds) {
    cable->ClockTms(0x0, 2, false);  // Capture-DR, Shift-DR
    ShiftDrive(count, drive, nullptr);
    cable->ClockTms(0x1, 2, false);  // Update-DR, Run-Test/Idle
    // Without a clock function, one clock stands for one microsecond. The 64-bit count goes out in
    // pieces that fit Idle's int: 3000000 clocks become 1048576, 1048576 and 902848.
    int64_t idle = clocks ? clocks(microseconds) : microseconds;
    while (idle > 0) {
        const int now = static_cast<int>(std::min<int64_t>(idle, 1 << 20));
        cable->Idle(now);
        idle -= now;
    }
    cable->ClockTms(0x1, 1, false);  // Select-DR-Scan
}

uint32_t ScanCablePortIo::ReadIdCode(int count) {
    if (count > kMaxShiftBits) return 0;
    cable->ClockTms(0x0, 2, false);  // Capture-DR, Shift-DR
    const uint32_t result = ShiftBits(count, 0);
    cable->ClockTms(0x3, 2, false);  // Update-DR, Select-DR-Scan
    return result;
}

void ScanCablePortIo::ClockTap(int tdiLevel, int tms) { cable->ClockTms(tms != 0 ? 1 : 0, 1, tdiLevel != 0); }
