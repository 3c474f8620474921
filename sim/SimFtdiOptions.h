#pragma once
// How the emulated FTDI adapter of Driver=ftdi-sim presents itself, and the failures it can be
// told to show: FCD section "Simulator", keys FtdiChip, FtdiSerial, FtdiDescription, FtdiRefuse
// and FtdiUnplugAfter.
#include <cstdint>
#include <string>

#include "sim/SimFt2232h.h"

struct SimFtdiOptions {
    // Permission: the system shows the device as closed to this user and libusb_open fails.
    // Denied: libftdi itself says the permissions are wrong.
    enum class Refuse : uint8_t { None, Permission, Busy, Denied };

    SimFtdiChipKind chip = SimFtdiChipKind::Ft2232h;
    uint16_t vid = 0x0403;  // the IDs the device shows (the factory gives it the ones asked for)
    uint16_t pid = 0x6010;
    std::string serial = "BSRSIM01";
    std::string description = "Emulated FT2232H";
    Refuse refuse = Refuse::None;
    uint64_t unplugAfter = 0;  // command bytes after which the device is gone; 0: never
    bool listed = true;        // the system's listing of USB devices shows it
};

// Reads the keys from `fcdPath` into `options` (absent keys keep theirs). Returns 0, or 1 with
// a reason naming the key.
int LoadSimFtdiOptions(const std::string& fcdPath, SimFtdiOptions& options, std::string& reason);
