#pragma once
// The keys of the FCD section "Cable" for a debug probe (J-Link, CMSIS-DAP): which probe, the
// clock, and whether its TRST and SRST lines are used.
#include <cstdint>
#include <string>

struct UsbProbeSettings {
    std::string serial;       // empty: the only probe connected
    uint16_t vid = 0;         // CMSIS-DAP: 0 with pid 0 means any probe named "CMSIS-DAP"
    uint16_t pid = 0;
    uint32_t frequencyHz = 4000000;
    bool useTrst = true;      // pulse TRST before each walk into EXTEST
    bool useSrst = true;      // drive the board reset from [Flash] ResetCtrl
};
