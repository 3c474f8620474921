#pragma once
// One place of a JTAG chain as an FCD file describes it: the target (the device whose pins reach
// the flash), a device known by its BSDL file, or one known only by its instruction length and
// perhaps its ID code.
#include <cstdint>
#include <string>

struct ChainMemberEntry {
    std::string key;       // the key that describes it ("Member2"); empty for the target
    std::string value;     // the key's value as written
    bool target = false;   // the place the section's Position gives to the target
    std::string bsdlPath;  // not empty: the member's BSDL file
    int irLength = 0;      // instruction length, when given as a number
    bool idGiven = false;  // an expected ID code follows the instruction length
    uint32_t idCode = 0;
};
