#pragma once
// The host's monotonic clock and sleeps in microseconds, for the USB and GPIO seams' NowUs and
// SleepUs.
#include <cstdint>

uint64_t HostNowUs();
// Sleeps the calling thread `us` microseconds (none for 0).
void HostSleepUs(uint64_t us);
