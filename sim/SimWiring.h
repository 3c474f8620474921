#pragma once
// Which device pin each flash line hangs off (index into the device's pins; -1 = not wired, the
// flash sees its pull-up level), and the data lines stuck at a level.
#include <string>
#include <vector>

#include "sim/SimBoardConfig.h"
#include "sim/SimDeviceDescription.h"

struct SimWiring {
    std::vector<int> addrPins;
    std::vector<int> dataPins;
    int rdPin = -1;
    int wrPin = -1;
    int csPin = -1;
    // A serial flash: its clock and IO0..IO3 (MOSI, MISO, WP#, HOLD#; CS# is csPin).
    int sckPin = -1;
    int ioPins[4] = {-1, -1, -1, -1};
    uint32_t stuckMask = 0;    // bit j: data line j (serial: IO j) is stuck
    uint32_t stuckLevels = 0;  // the level of each stuck line
};

// Finds every flash line's pin by package pin name (letter case ignored). Returns 0, or 1 with a
// reason naming the first line whose pin the device lacks. The settings' broken wiring is
// applied: swapped lines trade pins, an open line gets none. A serial flash's optional WP and
// HOLD lines stay unwired when the settings name no pin.
int WireSimFlash(const SimBoardConfig& config, const SimDeviceDescription& device, SimWiring& wiring,
                 std::string& reason);
