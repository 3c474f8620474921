#pragma once
// The TAP walks every cable shares, built on the scan-level cable: reset, instruction and data
// register scans, and the ID read. Every walk starts and ends in Select-DR-Scan (ResetTap ends
// there too), so walks follow each other without further TMS steps.
#include <cstdint>
#include <vector>

class JtagCable;

class JtagTap {
public:
    // Longest register ScanIr and ReadIdCode return as a number.
    static constexpr int kMaxWordBits = 32;

    explicit JtagTap(JtagCable& cable) : cable(cable) {}

    JtagCable& Cable() { return cable; }

    // Test-Logic-Reset (eight TMS-high steps with TDI high), a 1 ms pause, then Run-Test/Idle
    // and Select-DR-Scan.
    void ResetTap();
    // An instruction scan of `length` (1..32) bits of `opcode`, bit 0 first. Returns the bits
    // shifted out, the first at bit 0 (flushes the cable to have them). 0 for a length above
    // 32 (no traffic) or below 1 (the walk without a shift).
    uint32_t ScanIr(int length, uint32_t opcode);
    // An instruction scan of `count` packed bits (bit i in bit i % 8 of byte i / 8; null tdi:
    // zeros). With `tdo` the bits shifted out are stored there at the next Flush.
    void ScanIrBits(int count, const uint8_t* tdi, uint8_t* tdo);
    // A data scan of `count` packed bits, as ScanIrBits. Nothing is flushed: a queued capture is
    // delivered at the next Flush.
    void ScanDrBits(int count, const uint8_t* tdi, uint8_t* tdo);
    // ScanDrBits without capture whose way back to Select-DR-Scan passes Run-Test/Idle and stays
    // there so long that at least `microseconds` (the cable's clocks for that time) pass between
    // this scan's Update-DR and the next data scan's, whose clocks count towards it; and at
    // least `toSecondUs` up to the Update-DR of the data scan after that (both of as many bits).
    void ScanDrBitsThenIdle(int count, const uint8_t* tdi, int microseconds, int toSecondUs = 0);
    // A data scan of one entry per cell: cell i shifts in as 1 when drive[i] is non-zero (null:
    // all zeros); with `capture` the levels shifted out are stored there as 0 or 1 (flushes).
    void ScanDr(int count, const int* drive, int* capture);
    // An instruction scan of one entry per bit, as ScanDr takes them (flushes with `capture`).
    void ScanIrCells(int count, const int* drive, int* capture);
    // A data scan of `count` (1..32) zeros; returns the bits shifted out (flushes). A count
    // outside 1..32 is treated as ScanIr treats its length.
    uint32_t ReadIdCode(int count);

private:
    // Packs `drive` into tdiBits; true when `capture` asks for the bits shifted out.
    bool PackCells(int count, const int* drive, int* capture);
    void UnpackCells(int count, int* capture);

    JtagCable& cable;
    std::vector<uint8_t> tdiBits;  // packed drive bits of the last ScanDr
    std::vector<uint8_t> tdoBits;  // packed captured bits of the last ScanDr
};
