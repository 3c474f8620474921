#pragma once
// The keys of the FCD section "Cable" for the drivers that write a vector file instead of
// driving a cable (svf, xsvf): the file, the TCK the player is asked for, and the blind waits
// that stand for the chip's answers (a file cannot branch on a poll).
#include <cstdint>
#include <string>

enum class VectorFormat { Svf, Xsvf };

struct SvfSettings {
    static constexpr uint32_t kDefaultFrequencyHz = 1000000;
    static constexpr int32_t kDefaultWordWaitUs = 500;
    static constexpr int32_t kDefaultBufferWaitUs = 5000;
    static constexpr int32_t kMaxWaitUs = 10000000;

    VectorFormat format = VectorFormat::Svf;
    std::string path;                             // File (required)
    uint32_t frequencyHz = kDefaultFrequencyHz;   // Frequency
    int32_t wordWaitUs = kDefaultWordWaitUs;      // WordWait: a polled word program
    int32_t bufferWaitUs = kDefaultBufferWaitUs;  // BufferWait: a buffer program
};
