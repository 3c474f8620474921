#pragma once
// The parallel NOR flash's operations on byte ranges (read, blank check, verify, write, erase),
// built from the cycles of the parallel bus (ParallelNorBus); status polling (ChipPoller) and
// buffered programming are built from the same cycles.
#include <atomic>
#include <cstdint>
#include <utility>

#include "flash/EraseBlock.h"
#include "flash/FlashProgress.h"
#include "flash/FlashProtocol.h"

class ParallelNorBus;
class ScanBus;
struct ParallelFlashSettings;

class FlashOperations : public FlashProtocol {
public:
    // Works on the settings and the bus, which must outlive it. The progress display starts as
    // the percentage text (PrintPercentProgress).
    FlashOperations(const ParallelFlashSettings& config, ParallelNorBus& cycles);
    FlashOperations(const FlashOperations&) = delete;
    FlashOperations& operator=(const FlashOperations&) = delete;

    // Where progress goes; an empty callback shows nothing.
    void SetProgress(ProgressCallback callback) override { progress = std::move(callback); }
    // A flag that, once set, stops the operations at their next word (or block): the pins go
    // back to their safe values, the device leaves EXTEST (Test-Logic-Reset), the cable is
    // released and the operation returns 1.
    void SetStopFlag(const std::atomic<bool>* flag) override;
    bool StopAsked() const;

    // --- operations: start and length in bytes; 0 on success, 1 on failure. A cable whose back
    // end fails stops them at the next word (or block): they return 1.
    int ReadFlash(uint8_t* buffer, int start, int length) override;
    int BlankCheck(int start, int length) override;
    // `careMask`, when given, holds one byte per data byte: only its set bits are compared.
    int VerifyFlash(const uint8_t* data, int start, int length, const uint8_t* careMask = nullptr) override;
    int WriteFlash(const uint8_t* data, int start, int length) override;
    // Erases every block that begins in the range. With `needBlock`, a range in which no block
    // begins is refused before the cable is touched ("No Block Begins in the Range !"), since
    // erasing nothing is not what the caller asked for.
    int EraseFlash(int start, int length, bool needBlock = false) override;

    // --- steps the operations share
    // 0 when the byte range lies in the flash and starts on a word; 1 after the message.
    int CheckRange(int start, int length);
    // CheckRange's message for the range without printing it; null when the range is usable.
    const char* RangeProblem(int start, int length) const override;
    // False when the block layout shows that no block begins in [start, end); true when one does
    // or when the layout ends before telling (the erase walk reports that).
    bool BlockBeginsIn(int64_t start, int64_t end) const;
    // TRST, Test-Logic-Reset, the safe values through SAMPLE, then EXTEST with the bus idle and
    // then in the read set-up at word `firstWord` (or the write set-up). Returns 0.
    int EnterExtest(bool readSetup, uint32_t firstWord);
    // The pins back to their safe values, the cable released, "OK" printed. Returns 0.
    int LeaveExtest();
    // The pins back to their safe values and the cable released, without a word.
    void RestoreSafeValues();

private:
    // Status polling and buffered programming (flash/PolledProgramming.cpp): 0, or 1 after the
    // message naming the block or address at fault, with the pins back at their safe values.
    int WaitErased(int64_t block, int64_t index, uint32_t blockWord);
    int WaitProgrammed(uint32_t wordAddress, const uint8_t* word, class ChipPace& pace);
    int WriteBuffered(const uint8_t* data, int start, int length);
    // The idle after a word's last write cycle: WriteDelay, or with PollWrite the pace's idle
    // before the first question when that is longer.
    int WordIdleUs(const class ChipPace& pace) const;
    // Whether each word's question is queued behind it and checked later (see ChipPoller):
    // PollWrite on a cable that queues captures, with the chip's longest word time known.
    bool QuestionsLater() const;
    // Takes the answers of the questions queued so far: 0 when each found its word done, else
    // 1 after the failure's message (a busy chip waited for first).
    int CheckQuestions(class ChipPoller& poller);
    // Fails the program at `wordAddress` with the poll's outcome; returns 1.
    int ProgramFailure(uint32_t wordAddress, const struct PollOutcome& outcome);
    // Entry `taken` (from 0) of the erase block layout, or null where the layout ends: past the
    // 15 entries the erase walk reads, or at an entry of no blocks or of empty blocks (which
    // would never move the walk on).
    const EraseBlock* LayoutEntry(int taken) const;

    // The pipelined read walk shared by read, blank check and verify; see the .cpp file.
    template <typename Sink, typename Expect>
    int ReadWalk(FlashStep step, int start, int length, Sink&& sink, Expect&& expect);
    void Report(FlashStep step, int percent, int64_t done, int64_t total, int64_t block = -1);

    // True once the cable's back end has failed (a remote board gone). Asks the sticky flag
    // only, without a round trip, so loops can stop instead of running on.
    bool CableLost() const;

    const ParallelFlashSettings& config;
    ParallelNorBus& cycles;
    ScanBus& bus;
    // The end of a stopped operation: safe values, Test-Logic-Reset, cable released.
    void StopOnRequest();
    // The same within a write: a chip that shows its status is sent back to its array first.
    void StopWriteOnRequest();

    ProgressCallback progress;
};
