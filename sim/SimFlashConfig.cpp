/*
 * Works out erase and program times and decides which sector is set to fail its erase. The times
 * depend only on the settings and the sector index or word address, so runs repeat exactly.
 */
#include "sim/SimFlashConfig.h"

#include <cstddef>

namespace {

// A fixed spread in 0..255 for a number: sectors and words keep their own time from run to run.
uint32_t Spread(uint32_t n) {
    n ^= n >> 16;
    n *= 0x7FEB352Du;
    n ^= n >> 15;
    n *= 0x846CA68Bu;
    n ^= n >> 16;
    return n & 0xFF;
}

uint64_t Between(uint64_t typical, uint64_t maximum, uint32_t n) {
    if (maximum <= typical) return typical;
    // For 20 to 40, a spread of 51 gives 24 and 255 gives the full 40.
    return typical + (maximum - typical) * Spread(n) / 255;
}

}  // namespace

uint64_t SimFlashConfig::EraseTimeUs(int index) const {
    // Interpolates in whole milliseconds, then converts.
    return Between(eraseTimeMs, eraseTimeMaxMs, static_cast<uint32_t>(index)) * 1000;
}

uint64_t SimFlashConfig::ProgramTimeUs(uint32_t wordAddress) const {
    return Between(programTimeUs, programTimeMaxUs, wordAddress);
}

bool SimFlashConfig::EraseFails(int index) const {
    if (failEraseByte < 0 || index < 0 || static_cast<size_t>(index) >= sectors.size()) return false;
    const SimFlashSector& sector = sectors[static_cast<size_t>(index)];
    return uint64_t(failEraseByte) >= sector.start && uint64_t(failEraseByte) < uint64_t{sector.start} + sector.size;
}
