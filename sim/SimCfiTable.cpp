#include "sim/SimCfiTable.h"

#include <algorithm>
#include <utility>

namespace {

// Largest n with 2^n <= value (0 for value 0 or 1).
uint8_t FloorLog2(uint64_t value) {
    uint8_t n = 0;
    while (n < 63 && (uint64_t{2} << n) <= value) ++n;
    return n;
}

// Smallest n with 2^n >= value (0 for value 0 or 1).
uint8_t CeilLog2(uint64_t value) {
    uint8_t n = 0;
    while (n < 63 && (uint64_t{1} << n) < value) ++n;
    return n;
}

// The typical (2^n) and maximum (2^m times the typical) bytes for a time whose worst case is
// `worst` (at most the typical: the typical time itself).
std::pair<uint8_t, uint8_t> TimeBytes(uint64_t time, uint64_t worst = 0) {
    const uint8_t typical = FloorLog2(time);
    const uint8_t maximum = CeilLog2(std::max(time, worst));
    return {typical, static_cast<uint8_t>(std::max(1, maximum - typical))};
}

void Put16(std::vector<uint8_t>& table, size_t offset, uint32_t value) {
    table[offset] = static_cast<uint8_t>(value & 0xFF);
    table[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::vector<uint8_t> BuildSimCfiTable(const SimFlashConfig& config, uint8_t interfaceCode) {
    std::vector<std::pair<uint32_t, uint32_t>> regions;  // (count, size)
    for (const SimFlashSector& sector : config.sectors) {
        if (!regions.empty() && regions.back().second == sector.size)
            ++regions.back().first;
        else
            regions.push_back({1, sector.size});
    }
    const bool intel = config.commandSet == 0x0001 || config.commandSet == 0x0003;
    const bool extendedTable = config.commandSet != 0x0003;  // Intel standard: none
    const size_t extended = std::max<size_t>(0x40, 0x2D + 4 * regions.size());
    std::vector<uint8_t> cfi(extended + 0x10, 0);
    cfi[0x10] = 'Q';
    cfi[0x11] = 'R';
    cfi[0x12] = 'Y';
    Put16(cfi, 0x13, config.commandSet);
    if (extendedTable) Put16(cfi, 0x15, static_cast<uint32_t>(extended));
    cfi[0x1B] = 0x27;  // Vcc 2.7 V .. 3.6 V
    cfi[0x1C] = 0x36;
    const auto program = TimeBytes(config.programTimeUs, config.programTimeMaxUs);
    const auto block = TimeBytes(config.eraseTimeMs, config.eraseTimeMaxMs);
    cfi[0x1F] = program.first;
    cfi[0x21] = block.first;
    cfi[0x23] = program.second;
    cfi[0x25] = block.second;
    if (config.bufferWords != 0) {
        const auto bufferProgram = TimeBytes(config.BufferProgramTimeUs());
        cfi[0x20] = bufferProgram.first;
        cfi[0x24] = bufferProgram.second;
        cfi[0x2A] = CeilLog2(uint64_t{config.bufferWords} * static_cast<uint64_t>(config.dataWidth));
    }
    if (!intel) {  // the Intel command set has no chip erase
        const auto chip = TimeBytes(uint64_t{config.eraseTimeMs} * config.sectors.size(),
                                    uint64_t{config.eraseTimeMaxMs} * config.sectors.size());
        cfi[0x22] = chip.first;
        cfi[0x26] = chip.second;
    }
    cfi[0x27] = CeilLog2(config.SizeBytes());
    Put16(cfi, 0x28, interfaceCode);
    cfi[0x2C] = static_cast<uint8_t>(regions.size());
    for (size_t i = 0; i < regions.size(); ++i) {
        Put16(cfi, 0x2D + 4 * i, regions[i].first - 1);
        Put16(cfi, 0x2F + 4 * i, regions[i].second / 256);
    }
    if (!extendedTable) return cfi;
    cfi[extended + 0] = 'P';
    cfi[extended + 1] = 'R';
    cfi[extended + 2] = 'I';
    cfi[extended + 3] = '1';
    if (intel) {
        cfi[extended + 4] = '0';
        return cfi;  // optional features, suspend and protection: none
    }
    cfi[extended + 4] = '1';
    uint8_t boot = 0;  // uniform
    if (config.sectors.size() > 1) {
        if (config.sectors.front().size < config.sectors.back().size) boot = 2;  // bottom boot
        if (config.sectors.front().size > config.sectors.back().size) boot = 3;  // top boot
    }
    cfi[extended + 0xF] = boot;
    return cfi;
}
