#pragma once
// The FTDI cable's keys of the FCD section "Cable": which device, which channel, the clock and
// the adapter's layout (a preset's, or given by LayoutInit, Trst and Srst).
#include <cstdint>
#include <string>

#include "cable/FtdiLayout.h"

struct FtdiSettings {
    uint16_t vid = 0x0403;
    uint16_t pid = 0x6010;
    std::string serial;       // empty: any
    std::string description;  // empty: any
    unsigned index = 0;       // the n-th matching device, from 0
    char channel = 'A';       // A to D
    uint32_t frequencyHz = 6000000;
    bool sampleFalling = false;  // TDO sampled on the falling edge (fast clocks, long cables)
    FtdiLayout layout;           // the preset's (named) or the keys' (name empty)
};
