#pragma once
// One device the cable sees on the chain after Test-Logic-Reset: its ID code, or none when its
// data register is the 1-bit BYPASS.
#include <cstdint>

struct DetectedDevice {
    bool hasId = false;
    uint32_t idCode = 0;
};
