#include "sim/SimSpiFlashConfig.h"

uint64_t SimSpiFlashConfig::Spread(uint64_t typicalUs, uint64_t maximumUs, uint32_t address, uint64_t ordinal) const {
    if (maximumUs <= typicalUs) return typicalUs;
    // A mix of the three (splitmix64 finaliser): the same run gives the same times.
    uint64_t n = (uint64_t{seed} << 32) ^ (uint64_t{address} * 0x9E3779B97F4A7C15ull) ^ ordinal;
    n ^= n >> 30;
    n *= 0xBF58476D1CE4E5B9ull;
    n ^= n >> 27;
    n *= 0x94D049BB133111EBull;
    n ^= n >> 31;
    // Mostly within 20 % of the typical time; one operation in 64 anywhere up to the worst case.
    const uint64_t f = n & 0xFFFF;
    if (((n >> 16) & 63) == 0) return typicalUs + (maximumUs - typicalUs) * f / 0xFFFF;
    return typicalUs * (80 + 40 * f / 0xFFFF) / 100;
}
