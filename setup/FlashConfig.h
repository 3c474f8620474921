#pragma once
// The FCD file's description of one board: the flash (its [Flash] section: parallel or serial), the BSDL file of the
// device its lines hang off, the chain, the reset-control bits and the cable.
#include <cstdint>
#include <string>

#include "cable/CableConfig.h"
#include "chain/ChainLayout.h"
#include "flash/ParallelFlashSettings.h"
#include "flash/SpiFlashSettings.h"

struct FlashConfig : ParallelFlashSettings {
    static constexpr int kFileBlocks = 8;       // erase block entries the file gives
    static constexpr int kNameCapacity = 64;    // pin names: at most 63 characters
    static constexpr int kMaxEraseDelayMs = 600000;  // EraseDelay: 10 minutes at most
    static constexpr int kPathCapacity = 1024;  // BSDL path and working buffer: at most 1023

    std::string bsdlPath;
    // "[Flash] Type=spi": a serial NOR flash (spi below) instead of the parallel one.
    bool spi = false;
    SpiFlashSettings spiFlash;
    ChainLayout chainLayout;  // section "Chain": the target's place and the other members
    int32_t resetCtrl = 0;
    CableConfig cable;
};
