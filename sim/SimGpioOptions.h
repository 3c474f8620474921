#pragma once
// How the emulated GPIO chip of Driver=gpio-sim presents itself, and the failures it can be told
// to show: FCD section "Simulator", keys GpioChip, GpioLines, GpioHeld and GpioFailAfter.
#include <cstdint>
#include <string>

struct SimGpioOptions {
    std::string chip = "gpiochip0";  // the name it opens under
    unsigned lines = 32;
    int heldLine = -1;               // a line another program holds, and its consumer name
    std::string heldBy;
    uint64_t failAfter = 0;          // line calls after which the chip is gone; 0: never
};

// Reads the keys from `fcdPath` into `options` (absent keys keep theirs). Returns 0, or 1 with
// a reason naming the key.
int LoadSimGpioOptions(const std::string& fcdPath, SimGpioOptions& options, std::string& reason);
