#pragma once
// The MPSSE clock: TCK = base / ((1 + divisor) * 2), base 60 MHz on the high-speed chips with
// divide-by-5 off, 12 MHz on the FT2232D. The cable takes the fastest clock not above the one
// asked for. Clocks are told in whole Hz, rounded down, the range's ends too: a request from the
// slowest clock's whole Hz up to that clock gets the slowest.
#include <cstdint>
#include <string>

struct MpsseClock {
    uint16_t divisor = 0;
    uint32_t hz = 0;  // the clock actually set
};

constexpr uint32_t MpsseClockBase(bool highSpeed) { return highSpeed ? 60000000u : 12000000u; }
// The slowest and the fastest clock the chip can make.
constexpr uint32_t MpsseMinHz(bool highSpeed) { return MpsseClockBase(highSpeed) / 131072u; }
constexpr uint32_t MpsseMaxHz(bool highSpeed) { return MpsseClockBase(highSpeed) / 2; }

// 0 and the clock for `hz`, or 1 with a reason when `hz` is out of the chip's range.
int ChooseMpsseClock(uint32_t hz, bool highSpeed, MpsseClock& clock, std::string& reason);
