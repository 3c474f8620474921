#pragma once
// The identify command's texts for a serial flash: the facts read from the chip and the ready
// [Flash] section for Type=spi on the FCD file's pins.
#include <array>
#include <cstdint>
#include <string>

#include "flash/SpiNorParameters.h"
#include "flash/SpiPinNames.h"

// "JEDEC ID: manufacturer 0xEF, memory type 0x40, capacity 0x16" and, when `chip` came from
// the SFDP table, one line each for size and page, erase types, quad read and address mode.
std::string FormatSpiIdentity(const std::array<uint8_t, 3>& id, const SpiNorParameters& chip);
// The [Flash] section (heading line included): Type, the pins, Block from the chip's sector
// size and Quad=1 where WP and HOLD are wired and the chip offers quad output reads.
std::string FormatSpiFlashSection(const SpiNorParameters& chip, const SpiPinNames& pins);
