#pragma once
// What the simulated board needs to know of its JTAG device: the instruction register, the ID
// word, the boundary register and the pins with their cells. Filled from a BSDL file (see
// SimDeviceFromBsdl.h) or built by hand in tests.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimDevicePin.h"

struct SimDeviceDescription {
    static constexpr uint32_t kNoOpcode = 0xFFFFFFFF;
    static constexpr int kMaxInstructionLength = 32;
    static constexpr int kMaxBoundaryLength = 65536;

    int instructionLength = 0;
    uint32_t bypassOpcode = 0;
    uint32_t extestOpcode = 0;
    uint32_t sampleOpcode = 0;
    uint32_t idcodeOpcode = kNoOpcode;  // kNoOpcode: no IDCODE register, reset selects BYPASS
    uint32_t idCode = 0;                // word the IDCODE register captures
    int boundaryLength = 0;
    std::vector<uint8_t> safeValues;    // per cell; the update latches start with them
    std::vector<SimDevicePin> pins;
};

// Checks that every number in the description fits (instruction length 1 to 32, cell numbers
// inside the boundary register, ...). Returns 0, or 1 with a one-line reason.
int CheckSimDeviceDescription(const SimDeviceDescription& description, std::string& reason);
