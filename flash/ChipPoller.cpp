#include "flash/ChipPoller.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "flash/ParallelNorBus.h"
#include "flash/ScanBus.h"

namespace {

constexpr uint32_t kDq7 = 0x80, kDq6 = 0x40, kDq5 = 0x20, kDq1 = 0x02;
// Intel status register: ready, erase error, program error, VPP low, block locked.
constexpr uint32_t kSr7 = 0x80, kSrErrors = 0x20 | 0x10 | 0x08 | 0x02;
// Questions asked without a pause before the wait starts pausing 1 ms between them: a program
// ends within a few, an erase takes many milliseconds.
constexpr int kQuickQuestions = 4;
// Questions asked at once on a cable that queues captures, when the wait makes no pauses.
constexpr int kPolledAtOnce = 8;

}  // namespace

ChipPoller::ChipPoller(ParallelNorBus& norBus, PollMode pollMode) : cycles(norBus), mode(pollMode) {}

uint32_t ChipPoller::Read(uint32_t wordAddress) {
    if (nextAhead < ahead.size()) return ahead[nextAhead++];
    const int count = std::max(1, askAhead);
    ScanBus& bus = cycles.Bus();
    for (int k = 0; k < count; ++k) {
        cycles.SetupRead(wordAddress);  // data drivers off, RD and CS low
        cycles.Scan();
        cycles.SetReadLevel(1);  // the capture sees RD low; the update raises it
        if (count == 1)
            cycles.ScanCapture();
        else
            bus.QueueCapture();
    }
    if (count > 1) bus.DeliverAll();
    reading = true;
    ahead.clear();
    nextAhead = 0;
    std::array<uint8_t, 4> word{};
    for (int k = 0; k < count; ++k) {
        if (count > 1) bus.TakeCapture();
        cycles.SampleData(word.data());
        ahead.push_back(static_cast<uint32_t>(word[0]) | static_cast<uint32_t>(word[1]) << 8);
    }
    return ahead[nextAhead++];
}

void ChipPoller::AskAhead(bool pauses) {
    // The questions before the first pause go out together (one more for the toggle mode's
    // first read); after it one at a time. Without pauses a program ends within a few.
    const int window = cycles.Bus().CaptureWindow();
    askAhead = window > 1 ? std::min(window, pauses ? kQuickQuestions + 1 : kPolledAtOnce) : 1;
}

void ChipPoller::DropAhead() {
    ahead.clear();
    nextAhead = 0;
}

void ChipPoller::EndReads() {
    DropAhead();
    if (!reading) return;
    cycles.SetupWrite();  // RD is high already: the chip has stopped driving
    cycles.Scan();
    reading = false;
}

template <typename Ask>
PollOutcome ChipPoller::Wait(int limitMs, bool pauseBetween, Ask&& ask) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    int pausedMs = 0;
    PollOutcome outcome;
    outcome.limitMs = limitMs;
    for (int question = 0;; ++question) {
        const bool done = ask(outcome);
        // Time passes on the host and in the pauses (a simulated board counts only those).
        const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
        outcome.elapsedMs = static_cast<int>(std::max<long long>(wall, pausedMs));
        if (done) break;
        if (cycles.Lost() || outcome.elapsedMs >= limitMs) {
            outcome.kind = PollOutcome::Kind::Timeout;
            break;
        }
        if (pauseBetween && question >= kQuickQuestions) {
            // Answers asked before the pause are stale after it.
            DropAhead();
            askAhead = 1;
            cycles.Pause(1);
            ++pausedMs;
        }
    }
    EndReads();
    return outcome;
}

PollOutcome ChipPoller::WaitErase(uint32_t blockWord, int limitMs) {
    if (mode == PollMode::Status) cycles.CommandCycle(blockWord, 0x70);
    return WaitDone(blockWord, kDq7, limitMs, true, false);  // an erased word reads all ones
}

PollOutcome ChipPoller::WaitProgram(uint32_t wordAddress, const uint8_t* word, int limitMs, bool buffered) {
    // The chip shows its status after a program command: no 0x70 needed.
    return WaitDone(wordAddress, word[0] & kDq7, limitMs, buffered, buffered);
}

PollOutcome ChipPoller::WaitDone(uint32_t wordAddress, uint32_t expectedDq7, int limitMs, bool pauses,
                                 bool buffered) {
    AskAhead(pauses);
    if (mode == PollMode::Status)
        return Wait(limitMs, pauses, [&](PollOutcome& outcome) {
            outcome.status = Read(wordAddress);
            if ((outcome.status & kSr7) == 0) return false;
            if ((outcome.status & kSrErrors) != 0) outcome.kind = PollOutcome::Kind::StatusError;
            return true;
        });
    if (mode == PollMode::Toggle) {
        uint32_t previous = Read(wordAddress);
        return Wait(limitMs, pauses, [&](PollOutcome& outcome) {
            outcome.status = Read(wordAddress);
            const bool toggling = ((previous ^ outcome.status) & kDq6) != 0;
            previous = outcome.status;
            if (!toggling) return true;
            if (buffered && (outcome.status & kDq1) != 0) {
                outcome.kind = PollOutcome::Kind::BufferAbort;
                return true;
            }
            if ((outcome.status & kDq5) == 0) return false;
            // DQ5 rose: done only if the toggling stopped at the same time.
            const uint32_t again = Read(wordAddress);
            outcome.status = Read(wordAddress);
            if (((again ^ outcome.status) & kDq6) != 0) outcome.kind = PollOutcome::Kind::ChipFailed;
            return true;
        });
    }
    return Wait(limitMs, pauses, [&](PollOutcome& outcome) {
        outcome.status = Read(wordAddress);
        if (((outcome.status ^ expectedDq7) & kDq7) == 0) return true;
        if (buffered && (outcome.status & kDq1) != 0) {
            outcome.kind = PollOutcome::Kind::BufferAbort;
            return true;
        }
        if ((outcome.status & kDq5) == 0) return false;
        outcome.status = Read(wordAddress);
        if (((outcome.status ^ expectedDq7) & kDq7) != 0) outcome.kind = PollOutcome::Kind::ChipFailed;
        return true;
    });
}

PollOutcome ChipPoller::WaitBufferFree(uint32_t wordAddress, int limitMs) {
    AskAhead(false);
    return Wait(limitMs, false, [&](PollOutcome& outcome) {
        outcome.status = Read(wordAddress);
        return (outcome.status & kSr7) != 0;
    });
}

void ChipPoller::Recover(const PollOutcome& outcome, uint32_t unlock1, uint32_t unlock2) {
    EndReads();
    if (mode == PollMode::Status) {
        cycles.CommandCycle(0, 0x50);
        ReadArray();
        return;
    }
    if (outcome.kind == PollOutcome::Kind::BufferAbort) {
        cycles.CommandCycle(unlock1, 0xAA);
        cycles.CommandCycle(unlock2, 0x55);
        cycles.CommandCycle(unlock1, 0xF0);
        return;
    }
    cycles.CommandCycle(0, 0xF0);
}

void ChipPoller::ReadArray() {
    EndReads();
    cycles.CommandCycle(0, 0xFF);
}

std::string ChipPoller::Describe(const PollOutcome& outcome) {
    char text[160];
    switch (outcome.kind) {
        case PollOutcome::Kind::Done:
            return "done";
        case PollOutcome::Kind::Timeout:
            std::snprintf(text, sizeof text, "timeout after %d ms", outcome.limitMs);
            return text;
        case PollOutcome::Kind::ChipFailed:
            return "the chip reports a failure (DQ5)";
        case PollOutcome::Kind::BufferAbort:
            return "write-buffer abort (DQ1)";
        case PollOutcome::Kind::StatusError: {
            std::string bits;
            const struct {
                uint32_t bit;
                const char* name;
            } kBits[] = {{0x20, "erase error"}, {0x10, "program error"}, {0x08, "VPP low"}, {0x02, "block locked"}};
            for (const auto& b : kBits)
                if ((outcome.status & b.bit) != 0) bits += (bits.empty() ? "" : ", ") + std::string(b.name);
            std::snprintf(text, sizeof text, "status 0x%02X (%s)", static_cast<unsigned>(outcome.status & 0xFF),
                          bits.c_str());
            return text;
        }
    }
    return "failure";
}
