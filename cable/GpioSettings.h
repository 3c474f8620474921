#pragma once
// The GPIO cable's keys of the FCD section "Cable": the chip, the line offsets of the JTAG
// signals (TRST and SRST optional, -1 when absent) and the delay per half clock.
#include <cstdint>
#include <string>

struct GpioSettings {
    std::string chip = "gpiochip0";
    int tck = -1;
    int tms = -1;
    int tdi = -1;
    int tdo = -1;
    int trst = -1;
    int srst = -1;
    uint32_t delayUs = 0;  // microseconds each half of a TCK period lasts at least
};
