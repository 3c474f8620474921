#pragma once
// Where answer bytes of the MPSSE engine go: a run of whole bytes copied into a capture buffer,
// or bits of one answer byte (the engine shifts read bits in from the top) stored at a bit offset.
#include <cstdint>

struct MpsseAnswer {
    uint8_t* dest = nullptr;  // the capture buffer (packed bits, bit i in byte i / 8)
    uint32_t bit = 0;         // first destination bit (a multiple of 8 for byte runs)
    uint32_t bytes = 0;       // byte run: answer bytes copied; 0 for one byte of bits
    uint8_t bits = 0;         // bits taken from the answer byte
    uint8_t shift = 0;        // of the answer byte before taking them
    bool again = false;       // bits of the same answer byte as the placement before

    uint32_t AnswerBytes() const { return again ? 0 : bytes != 0 ? bytes : 1; }
};
