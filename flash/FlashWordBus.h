#pragma once
// Single bus cycles on the flash, one word at a time, for work that is not a walk over a range
// (identifying the chip). Addresses are word addresses on the address lines A0 upward; values
// hold one bit per data line (bit j = D j), the flash's own bit order.
#include <cstdint>

class FlashWordBus {
public:
    virtual ~FlashWordBus() = default;
    // One write cycle: address and value with the write strobe low, then the strobe rises.
    virtual void Write(uint32_t address, uint32_t value) = 0;
    // One read cycle: the word the flash drives at `address`.
    virtual uint32_t Read(uint32_t address) = 0;
    // With the flash deselected and both strobes high, drives `value` on the data lines and
    // returns the levels their pins show.
    virtual uint32_t DriveAndSample(uint32_t value) = 0;
    // True once the cable has lost its board: the values read mean nothing.
    virtual bool Lost() = 0;
};
