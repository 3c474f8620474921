#pragma once
// What the FCD file says of a serial flash (Type=spi): its pins, its block layout and whether
// quad output reads are wanted.
#include <cstdint>
#include <vector>

#include "flash/EraseBlock.h"
#include "flash/SpiPinNames.h"

struct SpiFlashSettings {
    SpiPinNames pins;
    std::vector<EraseBlock> blocks;  // the key Block: size and count pairs from address 0 up
    bool quad = false;               // the key Quad

    // The bytes the layout covers (the flash's size as the file gives it).
    uint64_t LayoutBytes() const {
        uint64_t bytes = 0;
        for (const EraseBlock& block : blocks)
            if (block.count > 0) bytes += uint64_t{block.size} * static_cast<uint64_t>(block.count);
        return bytes;
    }
};
