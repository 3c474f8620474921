#include "cable/JtagTap.h"

#include <algorithm>
#include <array>

#include "cable/JtagCable.h"

namespace {
// TMS steps of the walks, bit 0 first.
constexpr uint32_t kToIdleThenSelectDr = 0b10;  // Run-Test/Idle, Select-DR-Scan
constexpr uint32_t kSelectDrToShiftIr = 0b001;  // Select-IR-Scan, Capture-IR, Shift-IR
constexpr uint32_t kSelectDrToShiftDr = 0b00;   // Capture-DR, Shift-DR
constexpr uint32_t kExit1ToSelectDr = 0b11;     // Update-xR, Select-DR-Scan
constexpr uint32_t kExit1ToIdle = 0b01;         // Update-xR, Run-Test/Idle
constexpr uint32_t kIdleToSelectDr = 0b1;       // Select-DR-Scan
// Idle clocks handed to the cable at a time.
constexpr int64_t kIdleChunk = 1 << 20;

std::array<uint8_t, 4> WordBits(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

uint32_t BitsWord(const std::array<uint8_t, 4>& bits, int count) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bits[static_cast<size_t>(i)]) << (8 * i);
    return count >= 32 ? value : value & ((1u << count) - 1u);
}
}  // namespace

void JtagTap::ResetTap() {
    cable.ClockTms(0xFF, 8, true);  // Test-Logic-Reset
    cable.Pause(1);
    cable.ClockTms(kToIdleThenSelectDr, 2, false);
}

void JtagTap::ScanIrBits(int count, const uint8_t* tdi, uint8_t* tdo) {
    cable.ClockTms(kSelectDrToShiftIr, 3, false);
    cable.Shift(count, tdi, tdo, true);  // ends in Exit1-IR
    cable.ClockTms(kExit1ToSelectDr, 2, false);
}

uint32_t JtagTap::ScanIr(int length, uint32_t opcode) {
    if (length > kMaxWordBits) return 0;
    if (length < 1) {
        ScanIrBits(0, nullptr, nullptr);  // the walk without a bit to shift
        return 0;
    }
    const std::array<uint8_t, 4> tdi = WordBits(opcode);
    std::array<uint8_t, 4> tdo{};
    ScanIrBits(length, tdi.data(), tdo.data());
    cable.Flush();
    return BitsWord(tdo, length);
}

void JtagTap::ScanDrBits(int count, const uint8_t* tdi, uint8_t* tdo) {
    cable.ClockTms(kSelectDrToShiftDr, 2, false);
    cable.Shift(count, tdi, tdo, true);  // ends in Exit1-DR
    cable.ClockTms(kExit1ToSelectDr, 2, false);
}

void JtagTap::ScanDrBitsThenIdle(int count, const uint8_t* tdi, int microseconds, int toSecondUs) {
    cable.ClockTms(kSelectDrToShiftDr, 2, false);
    cable.Shift(count, tdi, nullptr, true);  // ends in Exit1-DR
    cable.ClockTms(kExit1ToIdle, 2, false);
    // The time counts from this scan's Update-DR to the next change of the pins, the next data
    // scan's Update-DR: besides the idle clocks that takes the step to Run-Test/Idle, the one to
    // Select-DR-Scan and the next scan's count + 3 (Capture, the shift, Exit1, Update), and those
    // count towards the time; one clock of them is kept as a margin.
    const int64_t passing = static_cast<int64_t>(count > 0 ? count : 0) + 4;
    const int64_t clocks = std::max(cable.ClocksForUs(microseconds) - passing, cable.ClocksForUs(toSecondUs) - 2 * passing);
    for (int64_t idle = clocks; idle > 0; idle -= kIdleChunk)
        cable.Idle(static_cast<int>(idle < kIdleChunk ? idle : kIdleChunk));
    cable.ClockTms(kIdleToSelectDr, 1, false);
}

bool JtagTap::PackCells(int count, const int* drive, int* capture) {
    const size_t bytes = (static_cast<size_t>(count) + 7) / 8;
    tdiBits.assign(bytes, 0);
    if (drive != nullptr)
        for (int i = 0; i < count; ++i)
            if (drive[i] != 0) tdiBits[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
    tdoBits.assign(bytes, 0);
    return capture != nullptr && count > 0;
}

void JtagTap::UnpackCells(int count, int* capture) {
    cable.Flush();
    for (int i = 0; i < count; ++i) capture[i] = (tdoBits[static_cast<size_t>(i / 8)] >> (i % 8)) & 1;
}

void JtagTap::ScanDr(int count, const int* drive, int* capture) {
    if (count < 0) count = 0;
    const bool captured = PackCells(count, drive, capture);
    ScanDrBits(count, tdiBits.data(), captured ? tdoBits.data() : nullptr);
    if (captured) UnpackCells(count, capture);
}

void JtagTap::ScanIrCells(int count, const int* drive, int* capture) {
    if (count < 0) count = 0;
    const bool captured = PackCells(count, drive, capture);
    ScanIrBits(count, tdiBits.data(), captured ? tdoBits.data() : nullptr);
    if (captured) UnpackCells(count, capture);
}

uint32_t JtagTap::ReadIdCode(int count) {
    if (count > kMaxWordBits) return 0;
    if (count < 1) {
        ScanDrBits(0, nullptr, nullptr);
        return 0;
    }
    std::array<uint8_t, 4> tdo{};
    ScanDrBits(count, nullptr, tdo.data());
    cable.Flush();
    return BitsWord(tdo, count);
}
