#pragma once
// A line of an FTDI adapter that the cable drives through the engine's GPIO pins (TRST, SRST):
// which of the 16 pins (ACBUS << 8 | ADBUS) carry it and how.
#include <cstdint>

struct FtdiSignal {
    uint16_t data = 0;         // pins that carry the signal's level
    uint16_t openDrain = 0;    // pins driven low only while the signal is asserted, else inputs
    uint16_t bufferEnable = 0; // active-low enable of an output buffer: low while asserted
    bool activeHigh = false;   // the level of `data` while asserted (the presets: low)

    bool Present() const { return (data | openDrain) != 0; }
};
