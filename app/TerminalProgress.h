#pragma once
// The progress display for a terminal: one line, redrawn in place at most four times a second,
// with the step, percent, bytes done of total, rate, elapsed and remaining time, and for an
// erase the block it is on. It is the console's sink while installed, so any other text first
// clears the line and then goes out as it would have.
#include <chrono>
#include <string>
#include <string_view>

#include "base/ConsoleSink.h"
#include "flash/FlashProgress.h"

class TerminalProgress : public ConsoleSink {
public:
    using Clock = std::chrono::steady_clock;

    // Installs itself as the console's sink; the one before comes back when it goes.
    TerminalProgress();
    ~TerminalProgress() override;

    void Show(const FlashProgress& progress);
    void Write(std::string_view text) override;
    void Flush() override;

    // The line for `progress`, `elapsed` seconds after its operation began.
    static std::string Line(const FlashProgress& progress, double elapsed);

private:
    ConsoleSink* previous = nullptr;
    bool showing = false;         // a progress line is on the screen
    bool begun = false;           // an operation's reports have come
    FlashStep step = FlashStep::Read;
    int64_t lastDone = 0;
    Clock::time_point started;
    Clock::time_point drawn;
};
