#pragma once
// Puts a scan-level cable (the FTDI MPSSE cable) where the bit-bang cable expects its port back
// end: the bit-bang cable then runs its TAP sequences on this cable instead of single port
// accesses, with the same TMS paths, and Sync, Pause and Failed reach it through the back end.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cable/JtagCable.h"
#include "platform/PortIo.h"

class ScanCablePortIo : public PortIo {
public:
    // `clocksForUs` gives the TCK cycles that take at least that many microseconds.
    ScanCablePortIo(std::unique_ptr<JtagCable> scanCable, std::function<int64_t(int64_t us)> clocksForUs)
        : cable(std::move(scanCable)), clocks(std::move(clocksForUs)) {}

    int Open(std::string& reason) override { return cable->Open(reason); }
    void Close() override { cable->Close(); }
    // No port: nothing is written or read.
    void Write(uint16_t, uint8_t) override {}
    uint8_t Read(uint16_t) override { return 0xFF; }
    int Sync() override { return cable->Flush(); }
    void Pause(int ms) override { cable->Pause(ms); }
    int Failed() const override { return cable->Failed(); }

    JtagCable& Cable() { return *cable; }

    // The bit-bang cable's TAP sequences, from and back to Select-DR-Scan where it has them.
    // TMS steps: TDI low, except the eight TMS-high steps into Test-Logic-Reset (TDI high).
    void ResetTap();
    // `count` (1..32) bits with the exit on the last; returns what came out, first bit at bit 0.
    uint32_t ShiftBits(int count, uint32_t value);
    uint32_t ScanIr(int length, uint32_t opcode);
    void ScanIrBits(int count, const int* drive, int* capture);
    void ScanDr(int count, const int* drive, int* capture);
    // ScanDr without capture, back through Run-Test/Idle with idle clocks for `microseconds`.
    void ScanDrThenIdle(int count, const int* drive, int microseconds);
    uint32_t ReadIdCode(int count);
    // One TMS step (no TDO sample: a scan-level cable captures only in shifts).
    void ClockTap(int tdi, int tms);

private:
    void ShiftDrive(int count, const int* drive, int* capture);

    std::unique_ptr<JtagCable> cable;
    std::function<int64_t(int64_t us)> clocks;
    std::vector<uint8_t> tdi;
    std::vector<uint8_t> tdo;
};
