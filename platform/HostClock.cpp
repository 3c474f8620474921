/*
 * Reads the steady clock, whose zero point is arbitrary, so only the difference between two
 * readings means anything.
 */
#include "platform/HostClock.h"

#include <chrono>
#include <thread>

uint64_t HostNowUs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void HostSleepUs(uint64_t us) {
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}
