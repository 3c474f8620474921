#pragma once
// A line of an FTDI adapter that the cable drives through the engine's GPIO pins (TRST, SRST):
// which of the 16 pins (ACBUS << 8 | ADBUS) carry it and how, as the adapters' published
// layouts give them.
#include <cstdint>

struct FtdiSignal {
    // Pins that carry the line's level: the active level while asserted, the other one while
    // released.
    uint16_t data = 0;
    // Output enable. The same pins as `data`: the pins are outputs only while asserted (open
    // drain). Other pins: a driver enable on the board, high while asserted, low when released.
    uint16_t oe = 0;
    // An active-low driver enable on the board: low while asserted, high when released.
    uint16_t noe = 0;
    bool activeHigh = false;  // the level of `data` while asserted (the presets: low)

    bool Present() const { return (data | oe) != 0; }
    bool operator==(const FtdiSignal&) const = default;
};
