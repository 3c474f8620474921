#pragma once
// The command decoder of a simulated flash chip: it takes the write cycles the chip latched and
// says what the chip drives on a read. One implementation per command set; the cells, the pins
// and the bus timing stay with SimFlash.
#include <cstdint>
#include <vector>

#include "sim/SimFault.h"
#include "sim/SimFlashArray.h"
#include "sim/SimFlashMode.h"

class SimCommandSet {
public:
    virtual ~SimCommandSet() = default;

    // One write cycle (word address, data lines) reached the chip at `nowUs`.
    virtual void Write(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t data,
                       std::vector<SimFault>& faults) = 0;
    // The word the chip drives at `address` while its output is enabled (all data bits).
    virtual uint32_t Read(const SimFlashArray& array, uint64_t nowUs, uint32_t address) const = 0;
    // A read cycle begins at `address` (OE# and CE# just went low).
    virtual void ReadCycleStarted(uint64_t nowUs, uint32_t address) {
        (void)nowUs;
        (void)address;
    }
    // Whether a program or erase is still running.
    virtual bool Busy(uint64_t nowUs) const = 0;
    virtual SimFlashMode Mode() const = 0;
};
