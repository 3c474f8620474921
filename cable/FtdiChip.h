#pragma once
// The FTDI chips with an MPSSE engine, as far as the cable cares: clock base and FIFO sizes.
#include <cstdint>

enum class FtdiChip : uint8_t { Ft2232h, Ft4232h, Ft232h, Ft2232d };

// True for the high-speed chips: 60 MHz clock base, divide-by-5, clocks without data.
constexpr bool IsHighSpeed(FtdiChip chip) { return chip != FtdiChip::Ft2232d; }
// The chip's FIFO of answers towards the host.
constexpr int AnswerFifoBytes(FtdiChip chip) {
    switch (chip) {
        case FtdiChip::Ft2232h: return 4096;
        case FtdiChip::Ft4232h: return 2048;
        case FtdiChip::Ft232h: return 1024;
        case FtdiChip::Ft2232d: return 128;
    }
    return 128;
}
const char* FtdiChipName(FtdiChip chip);
