#pragma once
// One USB device as the system lists it, for the messages of the FTDI cable.
#include <cstdint>
#include <string>

struct FtdiDeviceInfo {
    uint16_t vid = 0;
    uint16_t pid = 0;
    std::string serial;       // empty when the device gives none
    std::string description;  // the product string
    std::string node;         // the device node (/dev/bus/usb/BBB/DDD), empty when unknown
    bool accessible = true;   // this user may open the node for reading and writing
};
