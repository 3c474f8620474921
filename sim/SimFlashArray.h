#pragma once
// The cells of a simulated NOR flash: the contents, the sector layout and the two operations
// every command set is built from (program clears bits, erase sets a whole sector to ones).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/SimFlashConfig.h"

class SimFlashArray {
public:
    // `memory` is resized to the chip's size, new bytes erased.
    SimFlashArray(const SimFlashConfig& config, std::vector<uint8_t> memory);

    // The word at a word address (bits of the chip's data width), least significant byte first.
    uint32_t ReadWord(uint32_t wordAddress) const;
    // ANDs `data` into the word: bits only go from 1 to 0.
    void Program(uint32_t wordAddress, uint32_t data);
    // Index of the sector holding the word, or -1 when the layout does not cover it.
    int SectorOf(uint32_t wordAddress) const;
    // Erases sector `index` (a valid index) to all ones.
    void EraseSector(int index);
    void EraseAll();

    size_t SectorCount() const { return sectors.size(); }
    const SimFlashSector& Sector(int index) const { return sectors[static_cast<size_t>(index)]; }
    const std::vector<uint8_t>& Memory() const { return memory; }
    bool Changed() const { return changed; }
    void MarkSaved() { changed = false; }
    uint64_t WordsProgrammed() const { return wordsProgrammed; }
    uint64_t SectorsErased() const { return sectorsErased; }

private:
    std::vector<SimFlashSector> sectors;
    std::vector<uint8_t> memory;
    int dataWidth = 2;
    uint32_t wordMask = 0;
    bool changed = false;
    uint64_t wordsProgrammed = 0;
    uint64_t sectorsErased = 0;
};
