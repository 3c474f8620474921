#pragma once
// One J-Link as libjaylink's discovery lists it, for choosing a probe and for messages.
#include <cstdint>
#include <string>

struct JaylinkDeviceInfo {
    uint32_t serial = 0;      // the probe's serial number (0 when it gives none)
    std::string product;      // the product name, empty when unknown
    std::string node;         // the USB device node, empty when unknown
    bool accessible = true;   // this user may open the node
};
