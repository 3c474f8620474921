#pragma once
// What a chain scan found on the cable: the devices from TDO on, the total instruction length and
// the bits the instruction registers captured (TDO first), or why the chain could not be read.
#include <string>
#include <vector>

#include "chain/DetectedDevice.h"

struct DetectedChain {
    std::vector<DetectedDevice> devices;  // index 0 nearest TDO
    bool devicesComplete = false;         // the scan saw the end of the chain
    int irLength = -1;                    // total instruction length; -1 when not measured
    std::vector<uint8_t> irCapture;       // irLength bits, 0 or 1
    std::string fault;                    // not empty: the chain could not be read
};
