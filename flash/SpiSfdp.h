#pragma once
// The SFDP tables of a serial NOR flash (JESD216): the header, the parameter headers, the JEDEC
// basic flash parameter table and, where present, the 4-byte address instruction table. Every
// byte comes from the chip and is untrusted: counts, lengths and pointers are bounded, and a
// table that contradicts itself is refused rather than guessed at.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "flash/SpiNorParameters.h"

// Reads `out.size()` bytes of the SFDP space from `address`; false when the chip could not be
// read (the cable is lost).
using SfdpReader = std::function<bool(uint32_t address, std::span<uint8_t> out)>;

// Fills `parameters` from the tables. Returns 0, or 1 with a reason ("no SFDP table (the
// signature reads FF FF FF FF)", "the SFDP basic parameter table has 4 DWORDs, fewer than 9").
int ParseSfdp(const SfdpReader& read, SpiNorParameters& parameters, std::string& reason);
