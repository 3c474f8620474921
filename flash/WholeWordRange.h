#pragma once
// Rounding of a command's range to whole flash words where the bit order needs it. The bit-order
// conversions leave a partial last word as it is; where the bit order moves bits, such a word
// would reach the bus (and come back) in data-file order, so the commands then work on whole
// words: the range is rounded up to the next word, the bytes past the data are 0xFF in file
// order (all ones on the bus whatever the bit order, and programming a one leaves a flash bit as
// it is), and a verify compares only the bits that belong to the data.
#include <cstdint>

class FlashPinMap;

// True when the conversion to bus order moves some bit of a word.
bool BitOrderMovesBits(FlashPinMap& map);

// Byte count the flash operations work on for `length` bytes from `start`: the length, rounded
// up to whole words when its last word is partial and the bit order moves bits. A range that the
// operations refuse anyway (unaligned start, end past 2^31 - 1) keeps its length, so it is
// refused as given.
int32_t WholeWordLength(FlashPinMap& map, int32_t start, int32_t length);

// Fills `care` (`span` bytes) with the bus-order mask of the bits that belong to the first
// `length` bytes of the data.
void FillCareMask(FlashPinMap& map, uint8_t* care, int32_t length, int32_t span);
