#pragma once
// A serial flash's lines tied to pins of the JTAG device: their scan-bus handles and what each
// pin's cells allow (SCK, MOSI, CS, WP and HOLD driven; MISO sensed; for quad reads IO0, IO2 and
// IO3 released and sensed as well).
#include <string>

#include "flash/BusPin.h"
#include "flash/SpiMaster.h"
#include "flash/SpiPinNames.h"

class BsdlDevice;

class SpiPinMap {
public:
    BusPin sck, mosi, miso, cs, wp, hold;  // wp and hold: no pin when not wired
    // Whether the pin of a line has an input cell, by SpiLine.
    bool senses[5] = {};
    // WP and HOLD wired, and IO0, IO2 and IO3 can be released (a control cell) and sensed.
    bool quadCapable = false;

    // Finds every line's pin in `device` (package pin names, letter case ignored) and checks it
    // can do what the line needs. Returns 0, or 1 with a reason naming the key and the pin.
    int Assign(const SpiPinNames& names, BsdlDevice& device, std::string& reason);
    bool Senses(SpiLine line) const { return senses[static_cast<int>(line)]; }
    BusPin Of(SpiLine line) const;
};
