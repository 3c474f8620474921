#pragma once
// What the words read from the flash say about its data lines. Two sources: the pins' own
// check (the device drives patterns with the flash deselected and reads its pins back), and the
// chip's answers to the CFI query compared with the answer every CFI chip gives.
#include <cstdint>
#include <string>
#include <vector>

struct FlashPadSample {
    uint32_t driven = 0;
    uint32_t read = 0;
};

// One finding per data line whose pin does not read what the device drives ("data line D3
// reads 1 while driven 0: stuck at 1, or shorted"); empty when every line follows.
std::vector<std::string> CheckDataPins(int lines, const std::vector<FlashPadSample>& samples);

// Why `observed` (the words read at the query's "QRY" offsets) differs from `expected`: lines
// that read one level in every answer, pairs of lines that look swapped, no answer at all.
// Empty when the words agree.
std::vector<std::string> ExplainAnswers(int lines, const std::vector<uint32_t>& expected,
                                        const std::vector<uint32_t>& observed);

// When `observed` (read at the query's offsets 0x10..0x12, each at offset << shift on the bus)
// holds the letters "QRY" from other offsets, the address line that moves them, stuck at a
// level: "address line A0 looks stuck at 1 ...". Empty when no single stuck line explains
// them. The data lines then carry the letters unharmed, the fault is on the address side.
std::string ExplainMovedLetters(int lines, const std::vector<uint32_t>& observed, int shift);

// The number of bits in which the words differ.
int DifferingBits(int lines, const std::vector<uint32_t>& expected, const std::vector<uint32_t>& observed);
