#pragma once
// One port access of a batch handed to PortIo::Transfer: a write of `value` to `address`, or a
// read of `address` whose value is stored into *target (when not null) as ReadLater would.
#include <cstdint>

struct PortOp {
    uint16_t address = 0;
    uint8_t value = 0;
    bool read = false;
    uint8_t* target = nullptr;
};
