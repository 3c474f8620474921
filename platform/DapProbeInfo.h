#pragma once
// One CMSIS-DAP probe as the system lists it: its IDs and strings, which transport reaches it
// (v2 bulk or v1 HID) and whether this user may open it.
#include <cstdint>
#include <string>

struct DapProbeInfo {
    uint16_t vid = 0;
    uint16_t pid = 0;
    std::string serial;     // empty when the probe gives none
    std::string product;    // the product (v1) or interface (v2) string
    std::string node;       // the device node or HID path, empty when unknown
    int version = 2;        // 2: USB bulk, 1: HID reports
    bool accessible = true; // this user may open it
};
