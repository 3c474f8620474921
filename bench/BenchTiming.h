#pragma once
// CPU and wall clocks for the measurements.
#include <cstdint>
#include <functional>

double CpuSeconds();   // CPU time of this process so far
double WallSeconds();  // monotonic wall clock

struct TimedRun {
    double cpuSeconds = 0;   // of the best repetition
    double wallSeconds = 0;  // of the same repetition
    uint64_t rounds = 0;     // calls of the body in that repetition
};

// Calls `body` in rounds until one repetition has taken at least `minSeconds` of CPU time, and
// repeats that `repetitions` times; returns the repetition with the least CPU time per round.
TimedRun TimeRounds(const std::function<void()>& body, double minSeconds = 0.2,
                    int repetitions = 5);
