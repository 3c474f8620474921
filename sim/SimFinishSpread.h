#pragma once
// When a simulated program or erase ends: its time plus a random part of up to `spreadUs`, from a
// seeded generator, so that across operations the end falls anywhere between two of the tool's
// reads, as on a real chip. The same seed gives the same ends in every run and on every system.
#include <cstdint>

class SimFinishSpread {
public:
    SimFinishSpread(uint32_t spreadUs, uint32_t seed) : spread(spreadUs), state(seed) {}

    // The time an operation of `durationUs` takes this time.
    uint64_t Duration(uint64_t durationUs) {
        if (spread == 0) return durationUs;
        return durationUs + Next() % (uint64_t{spread} + 1);
    }

private:
    // splitmix64: a fixed sequence for a seed, the same on every compiler.
    uint64_t Next() {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    uint32_t spread = 0;
    uint64_t state = 0;
};
