#pragma once
// The JEDEC/AMD command set (CFI 0x0002): unlock cycles, program, sector and chip erase, reset,
// autoselect IDs, the CFI query and the write buffer (0x25, count, words, 0x29; an abort needs
// the unlock cycles and 0xF0). While busy the chip answers reads with DQ7 data polling and DQ6
// toggling and ignores commands; an operation that fails keeps toggling and sets DQ5 once its
// maximum time is over, until 0xF0 resets the chip.
#include "sim/SimCommandSet.h"
#include "sim/SimFlashConfig.h"
#include "sim/SimWriteBuffer.h"

class SimAmdCommandSet : public SimCommandSet {
public:
    explicit SimAmdCommandSet(const SimFlashConfig& config);

    void Write(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t data,
               std::vector<SimFault>& faults) override;
    uint32_t Read(const SimFlashArray& array, uint64_t nowUs, uint32_t address) const override;
    void ReadCycleStarted(uint64_t nowUs) override;
    bool Busy(uint64_t nowUs) const override { return failing || nowUs < busyUntil; }
    SimFlashMode Mode() const override { return mode; }

private:
    bool IsUnlock(uint32_t address, uint32_t unlock) const {
        return (address & unlockMask) == (unlock & unlockMask);
    }
    uint32_t QueryValue(uint32_t address) const;
    // Starts a program or erase of `durationUs`; a failing one never ends (see failing).
    void StartBusy(uint64_t nowUs, uint64_t durationUs, bool erasing, uint32_t data, bool fails);
    void WriteBufferStep(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t data,
                         std::vector<SimFault>& faults);
    void Abort(uint64_t nowUs, uint32_t address, uint32_t data, std::vector<SimFault>& faults);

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
    bool failing = false;        // the running operation gave up: DQ5 from failAt on
    uint64_t failAt = 0;
    SimWriteBuffer buffer;
    uint32_t abortData = 0;      // last word of an aborted buffer sequence, for DQ7
    int abortUnlock = 0;         // unlock cycles seen since the abort
};
