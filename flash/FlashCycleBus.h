#pragma once
// Single bus cycles for the flash algorithms that are not a walk over a range (identify), built
// from the parallel bus's own cycles. The device must be in EXTEST (ParallelNorBus::EnterExtest
// with the write set-up). In debug mode every address driven and word read is printed.
#include <cstdint>

#include "flash/FlashWordBus.h"

class ParallelNorBus;

class FlashCycleBus : public FlashWordBus {
public:
    explicit FlashCycleBus(ParallelNorBus& cycles);

    void Write(uint32_t address, uint32_t value) override;
    uint32_t Read(uint32_t address) override;
    uint32_t DriveAndSample(uint32_t value) override;
    bool Lost() override;

private:
    void DataDrivers(bool on);
    uint32_t SampleWord();

    ParallelNorBus& cycles;
    bool driversOn = true;  // the write set-up of EXTEST drives the data lines
};
