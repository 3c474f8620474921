#pragma once
// The SFDP space a simulated serial flash answers to 0x5A (JESD216B): the header, a parameter
// header for the JEDEC basic flash parameter table (16 DWORDs) and, on a chip with 4-byte
// opcodes, one for the 4-byte address instruction table; the tables follow. Bytes past the end
// read as all ones.
#include <cstdint>
#include <vector>

#include "sim/SimSpiFlashConfig.h"

// Where the tables sit in the SFDP space.
inline constexpr uint32_t kSimSfdpBasicTable = 0x30;
inline constexpr uint32_t kSimSfdpFourByteTable = 0x70;

std::vector<uint8_t> BuildSimSfdpTable(const SimSpiFlashConfig& config);
