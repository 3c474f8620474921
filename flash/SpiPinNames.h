#pragma once
// The package pins of a serial flash's lines, as the FCD file names them.
#include <string>

struct SpiPinNames {
    std::string sck, mosi, miso, cs;
    std::string wp, hold;  // empty: not wired
};
