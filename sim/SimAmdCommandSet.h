#pragma once
// The JEDEC/AMD command set (CFI 0x0002): unlock cycles, program, sector and chip erase, reset,
// autoselect IDs and the CFI query. While busy the chip answers reads with DQ7 data polling and
// DQ6 toggling and ignores commands.
#include "sim/SimCommandSet.h"
#include "sim/SimFlashConfig.h"

class SimAmdCommandSet : public SimCommandSet {
public:
    explicit SimAmdCommandSet(const SimFlashConfig& config);

    void Write(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t data,
               std::vector<SimFault>& faults) override;
    uint32_t Read(const SimFlashArray& array, uint64_t nowUs, uint32_t address) const override;
    void ReadCycleStarted(uint64_t nowUs) override;
    bool Busy(uint64_t nowUs) const override { return nowUs < busyUntil; }
    SimFlashMode Mode() const override { return mode; }

private:
    bool IsUnlock(uint32_t address, uint32_t unlock) const {
        return (address & unlockMask) == (unlock & unlockMask);
    }
    uint32_t QueryValue(uint32_t address) const;

    SimFlashConfig config;
    uint32_t unlockMask = 0;
    int queryShift = 0;          // x8 byte mode: query tables sit at even byte addresses
    uint32_t cfiAddress = 0x55;
    std::vector<uint8_t> cfi;    // CFI query table by offset

    SimFlashMode mode = SimFlashMode::ReadArray;
    uint64_t busyUntil = 0;
    bool busyErasing = false;
    uint32_t busyData = 0;       // the word being programmed, for DQ7 polling
    bool toggle = false;         // DQ6 while busy
};
