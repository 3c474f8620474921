#pragma once
// What the FCD file says of a serial flash (Type=spi): its pins, its block layout, whether quad
// output reads are wanted, and the waits a recording cable puts where the chip would be polled.
#include <cstdint>
#include <vector>

#include "flash/EraseBlock.h"
#include "flash/SpiPinNames.h"

struct SpiFlashSettings {
    SpiPinNames pins;
    std::vector<EraseBlock> blocks;  // the key Block: size and count pairs from address 0 up
    bool quad = false;               // the key Quad
    // A recording cable's blind waits for the chip (its [Cable] keys PageWait, SectorWait and
    // BlockWait): a page program in microseconds, a 4 KiB sector and a 64 KiB block erase in ms.
    int32_t blindPageUs = 0;
    int32_t blindSectorMs = 0;
    int32_t blindBlockMs = 0;

    // The bytes the layout covers (the flash's size as the file gives it).
    uint64_t LayoutBytes() const {
        uint64_t bytes = 0;
        for (const EraseBlock& block : blocks)
            if (block.count > 0) bytes += uint64_t{block.size} * static_cast<uint64_t>(block.count);
        return bytes;
    }
};
