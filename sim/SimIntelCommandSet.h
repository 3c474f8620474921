#pragma once
// The Intel command set (CFI 0x0001 and 0x0003): read array 0xFF, read identifier 0x90, CFI
// query 0x98, program 0x40/0x10, block erase 0x20 then 0xD0, read status 0x70, clear status
// 0x50, block lock 0x60 then 0x01 (lock) or 0xD0 (unlock), and buffered program 0xE8, count,
// words, 0xD0 on chips with a write buffer. Every block powers up locked. A program or erase set
// up to fail runs its maximum time and ends with SR4 or SR5.
// Program, erase and lock commands leave the chip reading its status register; while busy every
// read gives the status register and only 0x70 is taken.
#include <vector>

#include "sim/SimCommandSet.h"
#include "sim/SimFinishSpread.h"
#include "sim/SimFlashConfig.h"
#include "sim/SimWriteBuffer.h"

class SimIntelCommandSet : public SimCommandSet {
public:
    // Status register bits.
    static constexpr uint8_t kReady = 0x80;        // SR7
    static constexpr uint8_t kEraseError = 0x20;   // SR5
    static constexpr uint8_t kProgramError = 0x10; // SR4
    static constexpr uint8_t kVppLow = 0x08;       // SR3 (never set here)
    static constexpr uint8_t kLocked = 0x02;       // SR1

    explicit SimIntelCommandSet(const SimFlashConfig& config);

    void Write(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t data,
               std::vector<SimFault>& faults) override;
    uint32_t Read(const SimFlashArray& array, uint64_t nowUs, uint32_t address) const override;
    bool Busy(uint64_t nowUs) const override { return nowUs < busyUntil; }
    SimFlashMode Mode() const override { return mode; }

    bool Locked(int sector) const { return sector >= 0 && locked[static_cast<size_t>(sector)]; }

private:
    uint32_t Status(uint64_t nowUs) const;
    uint32_t IdentifierValue(const SimFlashArray& array, uint32_t address) const;
    void Confirm(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t code);
    void WriteBufferStep(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t data,
                         std::vector<SimFault>& faults);

    SimFlashConfig config;
    std::vector<uint8_t> cfi;     // CFI query table by offset
    std::vector<bool> locked;     // per sector
    SimFlashMode mode = SimFlashMode::ReadArray;
    uint8_t errors = 0;           // SR5, SR4, SR1 until cleared
    uint64_t busyUntil = 0;
    SimFinishSpread spread;
    SimWriteBuffer buffer;
};
