#pragma once
// Which device pin each flash line hangs off (index into the device's pins; -1 = not wired).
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
};

// Finds every flash line's pin by package pin name (letter case ignored). Returns 0, or 1 with a
// reason naming the first line whose pin the device lacks.
int WireSimFlash(const SimBoardConfig& config, const SimDeviceDescription& device, SimWiring& wiring,
                 std::string& reason);
