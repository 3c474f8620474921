#include "cable/MpsseClock.h"

#include <algorithm>

namespace {
std::string HzText(uint32_t hz) {
    if (hz >= 1000000 && hz % 1000000 == 0) return std::to_string(hz / 1000000) + " MHz";
    if (hz >= 1000 && hz % 1000 == 0) return std::to_string(hz / 1000) + " kHz";
    return std::to_string(hz) + " Hz";
}
}  // namespace

int ChooseMpsseClock(uint32_t hz, bool highSpeed, MpsseClock& clock, std::string& reason) {
    const uint32_t low = MpsseMinHz(highSpeed);
    const uint32_t high = MpsseMaxHz(highSpeed);
    if (hz < low || hz > high) {
        reason = "Cable Frequency " + std::to_string(hz) + " Hz is out of range for this chip (" +
                 std::to_string(low) + " Hz to " + HzText(high) + ")";
        return 1;
    }
    const uint64_t base = MpsseClockBase(highSpeed);
    // The smallest divisor whose clock does not exceed hz.
    const uint64_t halfPeriods = std::min<uint64_t>((base + 2ull * hz - 1) / (2ull * hz), 0x10000u);
    const uint64_t divisor = halfPeriods - 1;
    clock.divisor = static_cast<uint16_t>(divisor);
    clock.hz = static_cast<uint32_t>(base / ((1 + divisor) * 2));
    return 0;
}
