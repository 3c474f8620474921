/*
 * Times a callable by growing a round count until one pass fills the asked CPU time, then
 * repeating that pass and keeping the cheapest.
 */
#include "BenchTiming.h"

#include <ctime>

namespace {
double Clock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
}  // namespace

double CpuSeconds() { return Clock(CLOCK_PROCESS_CPUTIME_ID); }
double WallSeconds() { return Clock(CLOCK_MONOTONIC); }

TimedRun TimeRounds(const std::function<void()>& body, double minSeconds, int repetitions) {
    // Find a round count that fills minSeconds.
    uint64_t rounds = 1;
    for (;;) {
        const double start = CpuSeconds();
        for (uint64_t i = 0; i < rounds; ++i) body();
        const double spent = CpuSeconds() - start;
        if (spent >= minSeconds || rounds >= (uint64_t{1} << 40)) break;
        // Aims 20% past the goal so the next pass is likely to fill it: 100 rounds in 0.05 s with
        // minSeconds 0.2 give about 481. A reading of zero can't be scaled, so it grows tenfold.
        rounds = spent <= 0 ? rounds * 10 : static_cast<uint64_t>(rounds * (minSeconds * 1.2 / spent)) + 1;
    }
    TimedRun best;
    for (int r = 0; r < repetitions; ++r) {
        const double cpu0 = CpuSeconds();
        const double wall0 = WallSeconds();
        for (uint64_t i = 0; i < rounds; ++i) body();
        const double cpu = CpuSeconds() - cpu0;
        const double wall = WallSeconds() - wall0;
        // The first repetition is taken unconditionally, as a fresh `best` has zero rounds to
        // divide by.
        if (r == 0 || cpu / static_cast<double>(rounds) < best.cpuSeconds / static_cast<double>(best.rounds))
            best = {cpu, wall, rounds};
    }
    return best;
}
