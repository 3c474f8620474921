#pragma once
// Single bus cycles for the flash algorithms that are not a walk over a range (identify), built
// from the flash operations' own cycles. The device must be in EXTEST (EnterExtest with the
// write set-up). In debug mode every address driven and word read is printed.
#include <cstdint>

#include "flash/FlashWordBus.h"

class FlashOperations;
class FlashPinMap;

class FlashCycleBus : public FlashWordBus {
public:
    FlashCycleBus(FlashOperations& operations, FlashPinMap& pinMap);

    void Write(uint32_t address, uint32_t value) override;
    uint32_t Read(uint32_t address) override;
    uint32_t DriveAndSample(uint32_t value) override;
    bool Lost() override;

private:
    void Strobes(int cs, int rd, int wr);
    void DataDrivers(bool on);
    void DriveWord(uint32_t value);
    uint32_t SampleWord();

    FlashOperations& operations;
    FlashPinMap& pinMap;
    bool driversOn = true;  // the write set-up of EXTEST drives the data lines
};
