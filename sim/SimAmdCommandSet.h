#pragma once
// The JEDEC/AMD command set (CFI 0x0002): unlock cycles, program, sector and chip erase, reset,
// autoselect IDs, the CFI query and the write buffer (0x25, count, words, 0x29; an abort needs
// the unlock cycles and 0xF0). While busy the chip ignores commands and answers reads with its
// status, as the data sheets' table has it: DQ7 the complement of the word's bit 7 while
// programming (0 while erasing), DQ6 toggling on every read cycle, DQ5 once an operation that
// fails has run past its maximum time (it keeps toggling until 0xF0 resets it), DQ3 once the
// erase timer ran out, DQ2 toggling on reads inside the sectors being erased; after a
// write-buffer abort DQ7 complemented, DQ6 toggling and DQ1 set. The first read cycle after the
// operation ended gives array data.
#include "sim/SimCommandSet.h"
#include "sim/SimFinishSpread.h"
#include "sim/SimFlashConfig.h"
#include "sim/SimWriteBuffer.h"

class SimAmdCommandSet : public SimCommandSet {
public:
    explicit SimAmdCommandSet(const SimFlashConfig& config);

    void Write(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t data,
               std::vector<SimFault>& faults) override;
    uint32_t Read(const SimFlashArray& array, uint64_t nowUs, uint32_t address) const override;
    void ReadCycleStarted(uint64_t nowUs, uint32_t address) override;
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
    uint64_t busySince = 0;
    bool busyErasing = false;
    uint32_t erasingFirst = 0;   // while erasing: the words [first, end) being erased
    uint64_t erasingEnd = 0;
    uint32_t busyData = 0;       // the word being programmed, for DQ7 polling
    bool toggle = false;         // DQ6 while busy
    bool eraseToggle = false;    // DQ2 while erasing
    bool failing = false;        // the running operation gave up: DQ5 from failAt on
    uint64_t failAt = 0;
    SimFinishSpread spread;
    SimWriteBuffer buffer;
    uint32_t abortData = 0;      // last word of an aborted buffer sequence, for DQ7
    int abortUnlock = 0;         // unlock cycles seen since the abort
};
