#pragma once
// An FTDI adapter's wiring: the USB IDs it shows, the channel the JTAG engine sits on, the GPIO
// values and directions it needs after opening (ACBUS << 8 | ADBUS; TCK, TDI, TMS outputs) and
// its TRST and SRST lines.
#include <cstdint>
#include <string>

#include "cable/FtdiChip.h"
#include "cable/FtdiSignal.h"

struct FtdiLayout {
    std::string name;
    uint16_t vid = 0x0403;
    uint16_t pid = 0x6010;
    char channel = 'A';
    uint16_t initValue = 0x0008;      // TMS high, TCK low
    uint16_t initDirection = 0x000B;  // TCK, TDI, TMS out; TDO in
    FtdiSignal trst;
    FtdiSignal srst;
    FtdiChip chip = FtdiChip::Ft2232h;
};
