/*
 * Finds out by trial whether a pin map's bit order moves bits within a word, and rounds a range up
 * to whole words only then. The care mask marks which bus bits of the rounded range hold data.
 */
#include "flash/WholeWordRange.h"

#include <algorithm>
#include <array>
#include <limits>

#include "flash/FlashPinMap.h"

bool BitOrderMovesBits(FlashPinMap& map) {
    const int width = map.dataWidth;
    if (width < 1 || width > FlashPinMap::kMaxWordBytes) return false;
    for (int bit = 0; bit < 8 * width; ++bit) {
        std::array<uint8_t, FlashPinMap::kMaxWordBytes> word{};
        word[static_cast<size_t>(bit / 8)] = static_cast<uint8_t>(1u << (bit % 8));
        const auto before = word;
        map.ToBusOrder(word.data(), width);
        if (word != before) return true;
    }
    return false;
}

int32_t WholeWordLength(FlashPinMap& map, int32_t start, int32_t length) {
    const int width = map.dataWidth;
    if (length <= 0 || width < 2 || width > FlashPinMap::kMaxWordBytes) return length;
    if (length % width == 0 || start % width != 0) return length;
    // 5 bytes at width 2 become 6; the 64-bit sum keeps the limit check itself from overflowing.
    const int64_t rounded = (int64_t{length} / width + 1) * width;
    if (int64_t{start} + rounded > std::numeric_limits<int32_t>::max()) return length;
    return BitOrderMovesBits(map) ? static_cast<int32_t>(rounded) : length;
}

void FillCareMask(FlashPinMap& map, uint8_t* care, int32_t length, int32_t span) {
    std::fill(care, care + length, uint8_t{0xFF});
    std::fill(care + length, care + span, uint8_t{0});
    // Converted like the data, so the mask bits land where the data bits do.
    map.ToBusOrder(care, span);
}
