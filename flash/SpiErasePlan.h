#pragma once
// Which erase commands clear a range of a serial NOR flash: 64 KiB blocks where whole blocks lie
// in the range, 4 KiB sectors elsewhere, one chip erase when the range is the whole chip.
#include <cstdint>
#include <string>
#include <vector>

#include "flash/SpiNorParameters.h"

struct SpiEraseStep {
    uint32_t address = 0;
    uint32_t bytes = 0;       // the chip's size for a chip erase
    bool chip = false;
};

// Plans the erase of bytes [begin, end), which must start and end on sector boundaries (the
// chip's 4 KiB erase type, or its smallest one). Returns 0, or 1 with a reason.
int PlanSpiErase(const SpiNorParameters& chip, uint64_t begin, uint64_t end, std::vector<SpiEraseStep>& steps,
                 std::string& reason);
