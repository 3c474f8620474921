// The flash operations' waits on the chip (status polling) and buffered programming: many words
// per program operation through the chip's write buffer, AMD style (unlock, 0x25 at the sector,
// count - 1, the words, 0x29) or Intel style (0xE8, wait for the buffer, count - 1, the words,
// 0xD0), each buffer then polled until the chip is done.
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "base/Console.h"
#include "flash/ChipPace.h"
#include "flash/ChipPoller.h"
#include "flash/ParallelFlashSettings.h"
#include "flash/FlashOperations.h"
#include "flash/ParallelNorBus.h"
#include "flash/PollOutcome.h"

namespace {

// A block number of 0 or more selects the erase form, which names the block and gives its byte
// address in hex; the default -1 gives the address in both bases.
void PrintFailure(const char* what, int64_t byteAddress, const PollOutcome& outcome, int64_t block = -1) {
    char line[256];
    const std::string reason = ChipPoller::Describe(outcome);
    if (block >= 0)
        std::snprintf(line, sizeof line, "%s failure at block %lld (0x%llX): %s !\n", what,
                      static_cast<long long>(block), static_cast<unsigned long long>(byteAddress), reason.c_str());
    else
        std::snprintf(line, sizeof line, "%s failure at %lld (0x%llX): %s !\n", what,
                      static_cast<long long>(byteAddress), static_cast<unsigned long long>(byteAddress),
                      reason.c_str());
    PrintMessage(line, 0);
}

}  // namespace

int FlashOperations::WaitErased(int64_t block, int64_t index, uint32_t blockWord) {
    const ProgramSettings& settings = config.programming;
    ChipPoller poller(cycles, settings.poll);
    const int limit = config.eraseDelay > 0 ? config.eraseDelay : ProgramSettings::kDefaultEraseLimitMs;
    if (bus.Recording()) {
        // Nothing comes back to poll: the time limit passes blindly.
        bus.Pause(limit);
        if (settings.poll == PollMode::Status) poller.ReadArray();
        return 0;
    }
    const PollOutcome outcome = poller.WaitErase(blockWord, limit, settings.EraseTimeMs());
    if (outcome.Ok()) {
        if (settings.poll == PollMode::Status) poller.ReadArray();
        return 0;
    }
    if (CableLost()) return 1;  // the back end has said why
    poller.Recover(outcome, config.writeAddr[0], config.writeAddr[1]);
    PrintFailure("Erase", block, outcome, index);
    RestoreSafeValues();
    return 1;
}

int FlashOperations::WordIdleUs(const ChipPace& pace) const {
    // The idle counts up to the next scan's update (the read set-up), whose own clocks count
    // towards it: where one scan lasts longer, as on a bit-banged cable, no idle clock is added.
    const ProgramSettings& settings = config.programming;
    if (!settings.pollWrite) return config.writeDelayUs;
    if (bus.Recording()) return std::max(config.writeDelayUs, settings.blindWordUs);
    return std::max(config.writeDelayUs, pace.IdleUs());
}

bool FlashOperations::QuestionsLater() const {
    return config.programming.pollWrite && config.programming.wordTimeMaxUs > 0 && bus.CaptureWindow() > 1 &&
           !bus.Recording();
}

int FlashOperations::CheckQuestions(ChipPoller& poller) {
    ChipPoller::Unanswered first;
    if (poller.CheckQuestions(first)) return 0;
    if (CableLost()) return 1;
    // The chip is asked again at that word, now: a failure there, or the word done but the
    // earlier answer busy (the next words went to a busy chip), fails the write.
    PollOutcome outcome = poller.WaitProgram(first.address, first.word, ProgramSettings::kProgramLimitMs, false);
    if (outcome.Ok() && first.busy) outcome.kind = PollOutcome::Kind::LateBusy;
    return outcome.Ok() ? 0 : ProgramFailure(first.address, outcome);
}

int FlashOperations::ProgramFailure(uint32_t wordAddress, const PollOutcome& outcome) {
    if (CableLost()) return 1;
    ChipPoller poller(cycles, config.programming.poll);
    poller.Recover(outcome, config.writeAddr[0], config.writeAddr[1]);
    PrintFailure("Program", int64_t{wordAddress} * config.dataWidth, outcome);
    RestoreSafeValues();
    return 1;
}

int FlashOperations::WaitProgrammed(uint32_t wordAddress, const uint8_t* word, ChipPace& pace) {
    if (bus.Recording()) return 0;  // the blind wait was the word's idle
    ChipPoller poller(cycles, config.programming.poll);
    poller.SetSpacing(pace.StepUs());
    const PollOutcome outcome = poller.WaitProgram(wordAddress, word, ProgramSettings::kProgramLimitMs, false);
    pace.Learn(outcome.busyAnswers);
    return outcome.Ok() ? 0 : ProgramFailure(wordAddress, outcome);
}

int FlashOperations::WriteBuffered(const uint8_t* data, int start, int length) {
    if (CheckRange(start, length) != 0) return 1;
    const ProgramSettings& settings = config.programming;
    const int width = config.dataWidth;
    const int64_t first = start / width;
    const int64_t endByte = int64_t{start} + length;
    const int64_t end = endByte / width;  // words [first, end) whole, then `tail` bytes of word end
    const int tail = static_cast<int>(endByte % width);
    const int64_t last = tail != 0 ? end : end - 1;
    const int64_t lineWords = settings.bufferBytes / width;
    const bool intel = settings.poll == PollMode::Status;
    // AMD style: the unlock cycles are the WriteCmd cycles before its program command.
    const int unlockCycles = config.writeCycleCount > 1 ? config.writeCycleCount - 1 : 0;
    ChipPoller poller(cycles, settings.poll);
    ChipPace pace(settings.BufferTimeUs());
    poller.SetSpacing(pace.StepUs());
    EnterExtest(false, 0);

    struct Word {
        uint32_t address;
        std::array<uint8_t, 4> bytes;
    };
    std::vector<Word> line;
    line.reserve(static_cast<size_t>(lineWords));
    const uint8_t* next = data;
    int64_t i = first;
    while (i <= last) {
        if (StopAsked()) {
            StopWriteOnRequest();
            return 1;
        }
        // The words of one buffer line: a buffer never crosses a multiple of its size.
        line.clear();
        const int64_t lineEnd = (i / lineWords + 1) * lineWords;
        for (; i <= last && i < lineEnd; ++i) {
            Word word{static_cast<uint32_t>(i), {0xFF, 0xFF, 0xFF, 0xFF}};
            const int count = i < end ? width : tail;
            for (int k = 0; k < count; ++k) word.bytes[static_cast<size_t>(k)] = *next++;
            bool blank = settings.skipBlank;
            for (int k = 0; k < width && blank; ++k) blank = word.bytes[static_cast<size_t>(k)] == 0xFF;
            if (!blank) line.push_back(word);
            if (i % 64 == 0) Report(FlashStep::Write, static_cast<int>((i - first) * 100 / std::max<int64_t>(1, end - first)),
                                    (i - first) * width, length);
        }
        if (line.empty()) continue;
        const uint32_t at = line.front().address;  // inside the sector and the buffer line
        const uint32_t countMinusOne = static_cast<uint32_t>(line.size() - 1);
        if (intel) {
            cycles.CommandCycle(at, 0xE8);
            // Blind: the buffer is free once the one before had its wait.
            const PollOutcome free = bus.Recording() ? PollOutcome{} : poller.WaitBufferFree(at, ProgramSettings::kProgramLimitMs);
            if (!free.Ok()) return ProgramFailure(at, free);
        } else {
            for (int n = 0; n < unlockCycles; ++n) {
                const uint32_t address = config.writeAddr[static_cast<size_t>(n)];
                cycles.CommandCycle(address == 0 ? at : address, config.writeData[static_cast<size_t>(n)]);
            }
            cycles.CommandCycle(at, 0x25);
        }
        cycles.CommandCycle(at, countMinusOne);
        for (const Word& word : line) cycles.WriteCycle(word.address, word.bytes.data());
        // The confirm, then the buffer's typical time before the first question.
        const std::array<uint8_t, 4> confirm{static_cast<uint8_t>(intel ? 0xD0 : 0x29), 0, 0, 0};
        cycles.WriteCycle(at, confirm.data(), bus.Recording() ? settings.blindBufferUs : pace.IdleUs());
        const Word& lastWord = line.back();
        const PollOutcome done = bus.Recording() ? PollOutcome{} :
            poller.WaitProgram(lastWord.address, lastWord.bytes.data(), ProgramSettings::kProgramLimitMs, true);
        pace.Learn(done.busyAnswers);
        if (!done.Ok()) return ProgramFailure(lastWord.address, done);
        if (CableLost()) return 1;
    }
    if (intel) poller.ReadArray();
    LeaveExtest();
    return 0;
}
