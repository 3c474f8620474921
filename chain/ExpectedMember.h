#pragma once
// What the FCD file says of one chain place, as the chain check compares it with the cable: the
// instruction length and the expected ID code (with its care mask), plus the key that said so.
#include <cstdint>
#include <string>

struct ExpectedMember {
    std::string key;        // "Member2", or "Device" for the target
    std::string value;      // the key's value
    bool target = false;
    bool fromBsdl = false;  // instruction length and ID code from a BSDL file
    int irLength = 0;
    bool idKnown = false;   // an ID code to compare
    uint32_t idCode = 0;    // expected code, 0 where the mask is 0
    uint32_t idMask = 0xFFFFFFFFu;

    std::string Label() const { return key + "=" + value; }
};
