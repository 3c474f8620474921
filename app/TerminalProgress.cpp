/*
 * Draws progress reports as one terminal line and keeps that line apart from other console text.
 * Show paces the redraws and takes its text from Line, while Write removes a drawn line before it
 * passes text on; the showing flag tells Write whether there is one. Both print straight to
 * stdout, because printing through the console would lead back into Write.
 */
#include "app/TerminalProgress.h"

#include <cstdio>

#include "base/Console.h"

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

const char* StepName(FlashStep step) {
    switch (step) {
        case FlashStep::Read: return "Read";
        case FlashStep::Blank: return "Blank";
        case FlashStep::Verify: return "Verify";
        case FlashStep::Write: return "Write";
        case FlashStep::Erase: return "Erase";
    }
    return "";
}

// Rounds to whole seconds before splitting, so 59.6 gives 1:00 and 3725 gives 1:02:05. A negative
// value stands for an unknown time.
std::string Duration(double seconds) {
    if (seconds < 0) return "--:--";
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string Rate(double bytesPerSecond) {
    char text[32];
    if (bytesPerSecond >= 1024.0 * 1024.0)
        std::snprintf(text, sizeof text, "%.1f MiB/s", bytesPerSecond / (1024.0 * 1024.0));
    else if (bytesPerSecond >= 1024.0)
        std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
    return text;
}

}  // namespace

TerminalProgress::TerminalProgress() { previous = SetConsoleSink(this); }

TerminalProgress::~TerminalProgress() {
    // The saved pointer is null when standard output was the sink before, and SetConsoleSink takes
    // null as just that.
    SetConsoleSink(previous);
}

std::string TerminalProgress::Line(const FlashProgress& progress, double elapsed) {
    char head[96];
    if (progress.step == FlashStep::Erase && progress.block >= 0)
        std::snprintf(head, sizeof head, "Erase block 0x%lX %3d%%", static_cast<unsigned long>(progress.block),
                      progress.percent);
    else
        std::snprintf(head, sizeof head, "%s %3d%%", StepName(progress.step), progress.percent);
    // With nothing done or no time passed, the rate is 0 and the remaining time -1, which print as
    // dashes. 2048 of 8192 bytes after 2 s give 1.0 KiB/s and 0:06 left.
    const double rate = elapsed > 0 ? static_cast<double>(progress.done) / elapsed : 0;
    const double left = rate > 0 ? static_cast<double>(progress.total - progress.done) / rate : -1;
    return std::string(head) + "  " + std::to_string(progress.done) + " of " + std::to_string(progress.total) +
           " bytes  " + (rate > 0 ? Rate(rate) : std::string("-- B/s")) + "  elapsed " + Duration(elapsed) +
           "  left " + Duration(left);
}

void TerminalProgress::Show(const FlashProgress& progress) {
    const Clock::time_point now = Clock::now();
    // A new operation: another step, or the walk starting over.
    const bool fresh = !begun || progress.step != step || progress.done < lastDone;
    if (fresh) {
        begun = true;
        step = progress.step;
        started = now;
    }
    // Kept even for reports that are not drawn, so a restart is noticed against the latest count.
    lastDone = progress.done;
    if (!fresh && now - drawn < kRedrawInterval) return;
    drawn = now;
    const double elapsed = std::chrono::duration<double>(now - started).count();
    // The escape sequence clears to the end of the line, so a shorter text leaves no rest of a
    // longer one.
    const std::string line = "\r" + Line(progress, elapsed) + "\x1b[K";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    showing = true;
}

void TerminalProgress::Write(std::string_view text) {
    if (text.empty()) return;
    if (showing) {
        std::fputs("\r\x1b[K", stdout);
        showing = false;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void TerminalProgress::Flush() { std::fflush(stdout); }
