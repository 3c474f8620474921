#pragma once
// What the lines of a serial flash tell about its wiring: each driven line read back at its pin,
// MISO with the chip deselected, and the JEDEC ID read twice. One finding per line of text;
// none when the wiring looks right. An open SCK, MOSI or CS# and a floating MISO look alike
// from the device's side (no answer, MISO at its pull-up level): one finding names them all.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "flash/SpiMaster.h"
#include "flash/SpiNorFlash.h"

std::vector<std::string> CheckSpiWiring(SpiMaster& spi, SpiNorFlash& flash, std::array<uint8_t, 3>& id);
