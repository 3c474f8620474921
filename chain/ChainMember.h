#pragma once
// One device of the scan chain as the scans see it: its instruction register length, and its
// description when the chain has one (the target's is the chain's own device).
#include <string>

class BsdlDevice;

struct ChainMember {
    int irLength = 0;
    const BsdlDevice* device = nullptr;  // null: known by its instruction length only
    std::string name;                    // how messages name it
};
