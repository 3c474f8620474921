/*
 * Holds the flash contents as bytes and maps word addresses onto them, wrapping at the chip's
 * address width. Programming and erasing keep the changed flag and the counters that SimFlash
 * passes on.
 */
#include "sim/SimFlashArray.h"

#include <algorithm>
#include <utility>

SimFlashArray::SimFlashArray(const SimFlashConfig& config, std::vector<uint8_t> contents)
    : sectors(config.sectors), memory(std::move(contents)), dataWidth(config.dataWidth) {
    // Short contents are padded with erased bytes, and longer ones are cut to the chip's size.
    memory.resize(config.SizeBytes(), 0xFF);
    wordMask = config.addrWidth >= 32 ? 0xFFFFFFFFu : ((1u << config.addrWidth) - 1u);
}

uint32_t SimFlashArray::ReadWord(uint32_t address) const {
    // With two bytes per word, word 3 starts at byte 6.
    const size_t at = static_cast<size_t>(address & wordMask) * static_cast<size_t>(dataWidth);
    uint32_t word = 0;
    for (int i = 0; i < dataWidth && at + static_cast<size_t>(i) < memory.size(); ++i)
        word |= static_cast<uint32_t>(memory[at + static_cast<size_t>(i)]) << (8 * i);
    return word;
}

void SimFlashArray::Program(uint32_t address, uint32_t data) {
    const size_t at = static_cast<size_t>(address & wordMask) * static_cast<size_t>(dataWidth);
    for (int i = 0; i < dataWidth && at + static_cast<size_t>(i) < memory.size(); ++i) {
        uint8_t& byte = memory[at + static_cast<size_t>(i)];
        // Programming 0x3C over 0xF0 leaves 0x30, since a cleared bit stays cleared until an
        // erase.
        const uint8_t programmed = static_cast<uint8_t>(byte & (data >> (8 * i)));
        if (programmed != byte) changed = true;
        byte = programmed;
    }
    // Counts the operation even when no bit changed.
    ++wordsProgrammed;
}

int SimFlashArray::SectorOf(uint32_t address) const {
    // 64-bit sums keep a sector that ends at the 4 GiB limit from wrapping to zero.
    const uint64_t byteAddress = uint64_t{address & wordMask} * static_cast<uint64_t>(dataWidth);
    for (size_t i = 0; i < sectors.size(); ++i) {
        const SimFlashSector& sector = sectors[i];
        if (byteAddress >= sector.start && byteAddress < uint64_t{sector.start} + sector.size)
            return sector.start < memory.size() ? static_cast<int>(i) : -1;
    }
    return -1;
}

void SimFlashArray::EraseSector(int index) {
    const SimFlashSector& sector = sectors[static_cast<size_t>(index)];
    auto first = memory.begin() + sector.start;
    // Clips a sector that reaches past the contents to their end.
    auto last = memory.begin() + std::min<size_t>(memory.size(), size_t{sector.start} + sector.size);
    // Has to look before the fill; erasing a blank sector does not mark the contents changed.
    if (std::any_of(first, last, [](uint8_t b) { return b != 0xFF; })) changed = true;
    std::fill(first, last, 0xFF);
    ++sectorsErased;
}

void SimFlashArray::EraseAll() {
    if (std::any_of(memory.begin(), memory.end(), [](uint8_t b) { return b != 0xFF; })) changed = true;
    std::fill(memory.begin(), memory.end(), 0xFF);
    sectorsErased += sectors.size();
}
