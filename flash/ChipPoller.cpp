#include "flash/ChipPoller.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <utility>

#include "flash/ParallelNorBus.h"
#include "flash/ScanBus.h"

namespace {

constexpr uint32_t kDq7 = 0x80, kDq6 = 0x40, kDq5 = 0x20, kDq1 = 0x02;
// Intel status register: ready, erase error, program error, VPP low, block locked.
constexpr uint32_t kSr7 = 0x80, kSrErrors = 0x20 | 0x10 | 0x08 | 0x02;
// Questions asked without a pause before the wait starts pausing between them: a program ends
// within a few, an erase takes many milliseconds.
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
        // Questions asked at once are spaced, so that a batch covers a span of the chip's time.
        if (k > 0 && spacingUs > 0)
            bus.ScanThenIdle(spacingUs);
        else
            cycles.Scan();
        cycles.SetReadLevel(1);  // the capture sees RD low; the update raises it
        if (count == 1)
            cycles.ScanCapture();
        else
            bus.QueueCapture();
        questionScans += 2;
    }
    if (count > 1) bus.DeliverAll();
    // A chip still busy after the first answers: more at once each time, up to the cap.
    askAhead = std::min(askCap, 2 * count);
    reading = true;
    ahead.clear();
    nextAhead = 0;
    std::array<uint8_t, 4> word{};
    for (int k = 0; k < count; ++k) {
        if (count > 1) bus.TakeCapture();
        cycles.SampleData(word.data());
        ahead.push_back(static_cast<uint32_t>(word[0]) | static_cast<uint32_t>(word[1]) << 8 |
                        static_cast<uint32_t>(word[2]) << 16 | static_cast<uint32_t>(word[3]) << 24);
    }
    return ahead[nextAhead++];
}

void ChipPoller::AskAhead(bool pauses) {
    // The wait begins once the chip's typical time is over, so the first batch holds one
    // question (two reads for the toggle bit); a chip still busy gets more at once.
    // Where the wait pauses, the batches stop at the questions before the first pause.
    const int window = cycles.Bus().CaptureWindow();
    askCap = window > 1 ? std::min(window, pauses ? kQuickQuestions + 1 : kPolledAtOnce) : 1;
    askAhead = std::min(askCap, mode == PollMode::Toggle ? 2 : 1);
}

void ChipPoller::DropAhead() {
    ahead.clear();
    nextAhead = 0;
}

void ChipPoller::EndReads() {
    DropAhead();
    if (!reading) return;
    // RD rose with the last read's scan, so the chip has stopped driving: the data drivers come
    // on with whatever scan comes next (a write cycle's first), no scan of their own.
    cycles.SetupWrite();
    reading = false;
}

template <typename Ask>
PollOutcome ChipPoller::Wait(int limitMs, int firstPauseMs, bool pauseBetween, Ask&& ask) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    int pausedMs = 0;
    PollOutcome outcome;
    outcome.limitMs = limitMs;
    const int64_t scansBefore = questionScans;
    const double scanUs = cycles.Bus().ScanMicroseconds();
    if (firstPauseMs > 0) {
        const int pause = std::min(firstPauseMs, limitMs);
        cycles.Pause(pause);
        pausedMs += pause;
    }
    for (int question = 0;; ++question) {
        const bool done = ask(outcome);
        // The chip's time: the pauses, and the host's time as far as the questions' own scans
        // can have taken it. A host that did not run the tool for a while (a busy machine), or a
        // simulated board whose clock runs with the scans, saw less time pass at the chip than
        // on its own clock; a chip is given up only when the questions themselves span the limit.
        const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
        const double questionsMs = static_cast<double>(questionScans - scansBefore) * scanUs / 1000.0;
        const long long atChip = std::min<long long>(wall, pausedMs + static_cast<long long>(questionsMs));
        outcome.elapsedMs = static_cast<int>(std::max<long long>(atChip, pausedMs));
        if (done) break;
        ++outcome.busyAnswers;
        if (cycles.Lost() || outcome.elapsedMs >= limitMs) {
            outcome.kind = PollOutcome::Kind::Timeout;
            break;
        }
        if (pauseBetween && question >= kQuickQuestions) {
            // Back-off: a 32nd of the time waited so far (at least 1 ms), so that the answer
            // comes at most about that fraction after the chip finished. Answers asked before
            // the pause are stale after it.
            const int pause = std::clamp(outcome.elapsedMs / 32, 1, std::max(1, limitMs - outcome.elapsedMs));
            DropAhead();
            askAhead = 1;
            cycles.Pause(pause);
            pausedMs += pause;
        }
    }
    EndReads();
    return outcome;
}

PollOutcome ChipPoller::WaitErase(uint32_t blockWord, int limitMs, int typicalMs) {
    if (mode == PollMode::Status) cycles.CommandCycle(blockWord, 0x70);
    firstPauseMs = typicalMs;
    return WaitDone(blockWord, WordMask(), limitMs, true, PollOutcome::Work::Erase);  // erased: all ones
}

PollOutcome ChipPoller::WaitProgram(uint32_t wordAddress, const uint8_t* word, int limitMs, bool buffered) {
    // The chip shows its status after a program command: no 0x70 needed.
    uint32_t expected = 0;
    for (int k = cycles.DataWidth() - 1; k >= 0; --k) expected = expected << 8 | word[k];
    return WaitDone(wordAddress, expected, limitMs, buffered,
                    buffered ? PollOutcome::Work::Buffer : PollOutcome::Work::Word);
}

uint32_t ChipPoller::WordMask() const {
    return cycles.DataWidth() >= 4 ? 0xFFFFFFFFu : (1u << (8 * std::max(1, cycles.DataWidth()))) - 1u;
}

PollOutcome ChipPoller::WaitDone(uint32_t wordAddress, uint32_t expected, int limitMs, bool pauses,
                                 PollOutcome::Work work) {
    AskAhead(pauses);
    const bool buffered = work == PollOutcome::Work::Buffer;
    const int pauseFirst = std::exchange(firstPauseMs, 0);
    PollOutcome result;
    if (mode == PollMode::Status) {
        result = Wait(limitMs, pauseFirst, pauses, [&](PollOutcome& outcome) {
            outcome.status = Read(wordAddress);
            if ((outcome.status & kSr7) == 0) return false;
            // Errors are taken from a second read of the ready register, as for the AMD bits.
            if ((outcome.status & kSrErrors) != 0) {
                outcome.status = Read(wordAddress);
                if ((outcome.status & kSrErrors) != 0) outcome.kind = PollOutcome::Kind::StatusError;
            }
            return true;
        });
    } else if (mode == PollMode::Toggle) {
        // The data sheets' toggle flowchart: done when two reads in a row show DQ6 alike. DQ5 (or
        // DQ1 for a buffer) seen while it toggled may be data already, read as the chip finished
        // between the two: two more reads decide, and only a DQ6 that still toggles is a failure.
        // A first read that shows the whole word expected ends the wait: a busy chip shows DQ7
        // inverted (0 while erasing), never that word.
        bool first = true;
        uint32_t previous = 0;
        result = Wait(limitMs, pauseFirst, pauses, [&](PollOutcome& outcome) {
            if (std::exchange(first, false)) {
                previous = outcome.status = Read(wordAddress);
                if ((previous & WordMask()) == (expected & WordMask())) return true;
            }
            outcome.status = Read(wordAddress);
            const bool toggling = ((previous ^ outcome.status) & kDq6) != 0;
            previous = outcome.status;
            if (!toggling) return true;
            if ((outcome.status & (kDq5 | (buffered ? kDq1 : 0))) == 0) return false;
            const uint32_t again = Read(wordAddress);
            outcome.status = Read(wordAddress);
            previous = outcome.status;
            if (((again ^ outcome.status) & kDq6) == 0) return true;
            outcome.kind = buffered && (outcome.status & kDq1) != 0 ? PollOutcome::Kind::BufferAbort
                                                                     : PollOutcome::Kind::ChipFailed;
            return true;
        });
    } else {
        // The data polling flowchart: done when DQ7 reads the data's bit 7. DQ5 (or DQ1 for a
        // buffer) seen before: one more read, then DQ7 decides. A chip whose DQ6 no longer toggles
        // across those two reads is not busy at all: its word is read and compared below.
        const uint32_t dq7 = expected & kDq7;
        result = Wait(limitMs, pauseFirst, pauses, [&](PollOutcome& outcome) {
            outcome.status = Read(wordAddress);
            if (((outcome.status ^ dq7) & kDq7) == 0) {
                // DQ7 may turn to data before the other lines: unless the whole word is there
                // (a busy chip never shows it, its DQ7 is inverted), it is taken from the next read.
                if ((outcome.status & WordMask()) != (expected & WordMask())) outcome.status = Read(wordAddress);
                return true;
            }
            if ((outcome.status & (kDq5 | (buffered ? kDq1 : 0))) == 0) return false;
            const uint32_t first = outcome.status;
            outcome.status = Read(wordAddress);
            if (((outcome.status ^ dq7) & kDq7) == 0) {
                outcome.status = Read(wordAddress);
                return true;
            }
            if (((first ^ outcome.status) & kDq6) == 0) return true;  // not busy: compared below
            outcome.kind = buffered && (outcome.status & kDq1) != 0 ? PollOutcome::Kind::BufferAbort
                                                                     : PollOutcome::Kind::ChipFailed;
            return true;
        });
    }
    result.work = work;
    result.width = cycles.DataWidth();
    result.expected = expected & WordMask();
    // A chip that is done reads the word it was given (an erased one all ones): one that reads
    // another ignored the command (no write buffer), was not erased or has a data line at fault.
    if (mode != PollMode::Status && result.kind == PollOutcome::Kind::Done &&
        (result.status & WordMask()) != result.expected)
        result.kind = PollOutcome::Kind::Mismatch;
    return result;
}

PollOutcome ChipPoller::WaitBufferFree(uint32_t wordAddress, int limitMs) {
    AskAhead(false);
    return Wait(limitMs, 0, false, [&](PollOutcome& outcome) {
        outcome.status = Read(wordAddress);
        if ((outcome.status & kSr7) == 0) return false;
        // A chip without a buffer (or in a command error) shows its error bits: the words must
        // not follow, the chip would take them as commands.
        if ((outcome.status & kSrErrors) != 0) {
            outcome.status = Read(wordAddress);
            if ((outcome.status & kSrErrors) != 0) outcome.kind = PollOutcome::Kind::StatusError;
        }
        return true;
    });
}

void ChipPoller::QueueQuestion(uint32_t wordAddress, const uint8_t* word) {
    Question question;
    question.word.address = wordAddress;
    for (int k = cycles.DataWidth() - 1; k >= 0; --k) {
        question.word.word[k] = word[k];
        question.expected = question.expected << 8 | word[k];
    }
    ScanBus& bus = cycles.Bus();
    cycles.SetupRead(wordAddress);
    cycles.Scan();
    cycles.SetReadLevel(1);
    bus.QueueCapture();
    cycles.SetupWrite();  // applied by the next scan, RD having risen with this one
    questions.push_back(question);
}

bool ChipPoller::CheckQuestions(Unanswered& first) {
    ScanBus& bus = cycles.Bus();
    bus.DeliverAll();
    const uint32_t mask = WordMask();
    std::array<uint8_t, 4> bytes{};
    auto take = [&]() {
        bus.TakeCapture();
        cycles.SampleData(bytes.data());
        return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    };
    for (size_t q = 0; q < questions.size(); ++q) {
        const Question& question = questions[q];
        const uint32_t read = take();
        bool done = false, busy = false;
        if (mode == PollMode::Status) {
            busy = (read & kSr7) == 0;
            done = !busy && (read & kSrErrors) == 0;
        } else if (mode == PollMode::Toggle) {
            // One read, as for data polling: the word itself shows the chip done; any other
            // read is taken as busy (the wait at that word then decides).
            done = (read & mask) == (question.expected & mask);
            busy = !done;
        } else {
            busy = ((read ^ question.expected) & kDq7) != 0;
            done = (read & mask) == (question.expected & mask);
        }
        if (!done) {
            first = question.word;
            first.busy = busy;
            DropQuestions();
            return false;
        }
    }
    questions.clear();
    return true;
}

void ChipPoller::DropQuestions() {
    if (!questions.empty()) cycles.Bus().DropCaptures();
    questions.clear();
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

std::string ChipPoller::DescribeMismatch(const PollOutcome& outcome) {
    const int digits = 2 * std::clamp(outcome.width, 1, 4);
    const unsigned read = outcome.status, expected = outcome.expected;
    char text[256];
    if (outcome.work == PollOutcome::Work::Erase) {
        // Lines that read 0 in a word the chip says it erased: wiring, not the chip.
        std::string lines;
        int count = 0;
        for (int j = 0; j < 8 * std::clamp(outcome.width, 1, 4); ++j)
            if (((expected & ~read) >> j & 1u) != 0) {
                lines += (count++ == 0 ? "" : ", ") + std::string("DQ") + std::to_string(j);
            }
        std::snprintf(text, sizeof text, "the erased word reads 0x%0*X: %s %s 0, check %s wiring (I tests the data lines)",
                      digits, read, lines.c_str(), count == 1 ? "reads" : "read", count == 1 ? "its" : "their");
        return text;
    }
    std::snprintf(text, sizeof text, "the chip is done but the word reads 0x%0*X, 0x%0*X was written", digits, read,
                  digits, expected);
    std::string result = text;
    if (outcome.work == PollOutcome::Work::Buffer && read == (expected | read))
        result += " (the buffer was not programmed: does the chip have a write buffer of BufferSize bytes? I shows it)";
    else if ((expected & ~read) != 0)
        result += " (a data line that reads 0, or a word that was not erased)";
    return result;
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
        case PollOutcome::Kind::Mismatch:
            return DescribeMismatch(outcome);
        case PollOutcome::Kind::LateBusy:
            return "the chip was still busy past its longest word program time (WordProgramTimeMax) when the next "
                   "word went out";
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
