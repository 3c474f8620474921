#pragma once
// The write buffer of a simulated chip, shared by both command sets: the words a buffer-program
// sequence loads, checked against the sector it began in and the buffer line of its first word.
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/SimFlashArray.h"

class SimWriteBuffer {
public:
    explicit SimWriteBuffer(uint32_t words) : capacity(words) {}

    uint32_t Capacity() const { return capacity; }
    // A sequence begins at `address` (the sector it names); false when the chip has no buffer.
    bool Begin(const SimFlashArray& array, uint32_t address) {
        sector = array.SectorOf(address);
        loaded.clear();
        remaining = 0;
        return capacity != 0 && sector >= 0;
    }
    // The word count minus one, written at an address of the same sector.
    bool SetCount(const SimFlashArray& array, uint32_t address, uint32_t countMinusOne) {
        if (array.SectorOf(address) != sector || countMinusOne >= capacity) return false;
        remaining = countMinusOne + 1;
        return true;
    }
    // One word to program: same sector, same buffer line as the first word.
    bool Load(const SimFlashArray& array, uint32_t address, uint32_t data) {
        if (remaining == 0 || array.SectorOf(address) != sector) return false;
        if (!loaded.empty() && address / capacity != loaded.front().first / capacity) return false;
        for (auto& word : loaded)
            if (word.first == address) {
                word.second = data;  // loaded again: the last value counts
                --remaining;
                return true;
            }
        loaded.push_back({address, data});
        --remaining;
        return true;
    }
    bool Full() const { return remaining == 0; }
    bool Confirms(const SimFlashArray& array, uint32_t address) const { return array.SectorOf(address) == sector; }
    int Sector() const { return sector; }
    const std::vector<std::pair<uint32_t, uint32_t>>& Words() const { return loaded; }

private:
    uint32_t capacity = 0;
    int sector = -1;
    uint32_t remaining = 0;
    std::vector<std::pair<uint32_t, uint32_t>> loaded;  // (word address, data)
};
