#pragma once
// The bit-bang cable with the TAP walks above it, driven as the tests of its port traffic drive
// it: one object with the cable's and the walks' calls (ScanDr on one entry per cell).
#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "cable/BitBangCable.h"
#include "cable/JtagTap.h"
#include "cable/OpenCable.h"

class BitBangRig {
public:
    BitBangCable cable;
    JtagTap tap{cable};

    void SetPortIo(std::unique_ptr<PortIo> io) { cable.SetPortIo(std::move(io)); }
    PortIo* Io() { return cable.Io(); }
    // With the "[Setup JTAG Port]" heading and the failure line, as the programmer opens it.
    int Open(int resetOption) { return OpenCable(cable, resetOption); }
    void Close() { cable.Close(); }
    bool IsOpen() const { return cable.IsOpen(); }

    int ClockTap(int tdi, int tms, int finishLow, int sampleTdo) {
        return cable.ClockTap(tdi, tms, finishLow, sampleTdo);
    }
    void PulseTrst() { cable.PulseTrst(); }
    void ResetTap() { tap.ResetTap(); }
    uint32_t ScanIr(int length, uint32_t opcode) { return tap.ScanIr(length, opcode); }
    void ScanDr(int count, const int* drive, int* capture) { tap.ScanDr(count, drive, capture); }
    uint32_t ReadIdCode(int count) { return tap.ReadIdCode(count); }
    void Release() { cable.Release(); }
    int ResetControl(int value) {
        cable.ResetControl(value, false);
        return 0;
    }
    // `count` (1..32) bits of `value` shifted where the TAP is, TMS high on the last; returns
    // the bits shifted out, the first at bit 0.
    uint32_t ShiftBits(int count, uint32_t value) {
        if (count <= 0 || count > 32) return 0;
        const std::array<uint8_t, 4> tdi{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                         static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        std::array<uint8_t, 4> tdo{};
        cable.Shift(count, tdi.data(), tdo.data(), true);
        cable.Flush();
        uint32_t result = 0;
        for (int i = 0; i < count; ++i)
            if ((tdo[static_cast<size_t>(i / 8)] >> (i % 8)) & 1) result |= 1u << i;
        return result;
    }
    std::function<void(int value, bool atOpen)>& resetHook = cable.resetHook;
};
