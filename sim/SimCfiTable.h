#pragma once
// The CFI query table of a simulated chip, by byte offset: the signature, the command set, the
// timing of the chip's own program and erase times, its size, interface and erase regions, and
// the command set's primary extended table.
#include <cstdint>
#include <vector>

#include "sim/SimFlashConfig.h"

// Interface codes of the table (offset 0x28).
constexpr uint8_t kCfiInterfaceX8 = 0x00;
constexpr uint8_t kCfiInterfaceX16 = 0x01;
constexpr uint8_t kCfiInterfaceX8X16 = 0x02;

// The table for `config` answering with command set `config.commandSet` and interface code
// `interfaceCode`. Times: the typical value is the power of two at or below the chip's time,
// the maximum the power of two at or above it (at least twice the typical).
std::vector<uint8_t> BuildSimCfiTable(const SimFlashConfig& config, uint8_t interfaceCode);
