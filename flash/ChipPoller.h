#pragma once
// Waits for the flash chip to finish an erase or a program by asking it, in the mode the FCD
// file chose: DQ6 toggling, DQ7 data polling or the status register. Every question is a read
// cycle on the bus (read strobe low, then high with a captured scan), so each read is a new
// output-enable cycle for the chip. The bus is left in the write set-up. On a cable that queues
// captures (remote, USB) the questions that follow each other without a pause are asked several
// at a time, one round trip for all; the answers are taken in order, and those that come after
// the chip is done are only reads. The first question comes once the chip's typical time is over
// (the caller idles after its last write cycle, an erase pauses here), so it usually finds the
// chip done; one that finds it busy gets the next ones (spaced by SetSpacing's idle on a queuing
// cable), and after a few a back-off. A read that shows the whole word written ends a program's
// wait at once: one question per word.
//
// Questions checked later (QueueQuestion): on a cable that queues captures, where the idle after
// a word covers the chip's longest word time, the word's question is queued behind it and the
// next words follow without a round trip; CheckQuestions takes the answers in order later. One
// that found the chip busy means the words after it met a busy chip: the write fails (LateBusy).
#include <cstdint>
#include <string>
#include <vector>

#include "flash/PollOutcome.h"
#include "flash/ProgramSettings.h"

class ParallelNorBus;

class ChipPoller {
public:
    // Asks over `cycles`, which must outlive it.
    ChipPoller(ParallelNorBus& cycles, PollMode mode);

    // After the erase cycles of the block at word `blockWord`; the first question comes after
    // the block's typical erase time.
    PollOutcome WaitErase(uint32_t blockWord, int limitMs, int typicalMs);
    // After the program of `word` (bus order) at word `wordAddress`, or of a write buffer whose
    // last word this is (`buffered`: DQ1 tells an abort).
    PollOutcome WaitProgram(uint32_t wordAddress, const uint8_t* word, int limitMs, bool buffered);
    // Intel buffered program: after 0xE8, until the chip says its buffer is free (SR7).
    PollOutcome WaitBufferFree(uint32_t wordAddress, int limitMs);
    // The idle between questions asked at once on a queuing cable (0: back to back).
    void SetSpacing(int microseconds) { spacingUs = microseconds; }

    // --- questions checked later. Queues one question (a read cycle with a queued capture) on
    // `word` (bus order) just programmed at `wordAddress`; the bus is left in the write set-up
    // for the next scan.
    void QueueQuestion(uint32_t wordAddress, const uint8_t* word);
    // Questions queued, one captured read each (whatever the mode: the word itself shows the
    // chip done).
    int QueuedQuestions() const { return static_cast<int>(questions.size()); }
    struct Unanswered {
        uint32_t address = 0;
        uint8_t word[4] = {};
        bool busy = false;  // the answer showed the chip still busy
    };
    // Takes the answers of every queued question in order. True when each found its word done
    // and right; else false with the first that did not in `first` (later answers dropped).
    bool CheckQuestions(Unanswered& first);
    // Forgets the queued questions (their captures are dropped once they have arrived).
    void DropQuestions();

    // Puts a chip that failed back into read mode: AMD reset (after the unlock cycles `unlock`
    // when a write buffer was aborted), or Intel clear status and read array.
    void Recover(const PollOutcome& outcome, uint32_t unlock1, uint32_t unlock2);
    // Intel style: read array again (after a command that left the chip showing its status).
    void ReadArray();

    // "timeout after 5000 ms", "the chip reports a failure (DQ5)", "status 0xB0 (erase error)".
    static std::string Describe(const PollOutcome& outcome);

private:
    // The reason of a Mismatch: the word read and the one expected, and what that points at.
    static std::string DescribeMismatch(const PollOutcome& outcome);

    // One read cycle at `wordAddress`: the word the chip drives (bus order, low byte first).
    uint32_t Read(uint32_t wordAddress);
    // All ones over the word's bytes.
    uint32_t WordMask() const;
    // Back to the write set-up after reads.
    void EndReads();
    // Until the chip is done at `wordAddress`, which then reads `expected` (bus order). `pauses`:
    // 1 ms between questions after the first few (erases and buffers take milliseconds).
    PollOutcome WaitDone(uint32_t wordAddress, uint32_t expected, int limitMs, bool pauses, PollOutcome::Work work);
    // The wait loop: `ask` reads and tells whether the chip is done (outcome set) or not.
    // `firstPauseMs` passes before the first question; with `pauseBetween` the questions after
    // the first few are paced by a back-off.
    template <typename Ask>
    PollOutcome Wait(int limitMs, int firstPauseMs, bool pauseBetween, Ask&& ask);

    // Sets how many reads go out at once for a wait with or without pauses.
    void AskAhead(bool pauses);
    // Drops the answers asked ahead that were not taken (before a pause, after the wait).
    void DropAhead();

    ParallelNorBus& cycles;
    PollMode mode;
    bool reading = false;
    // Reads asked at once when the next answer is needed (1 on a cable that delivers each
    // capture at once) and the answers not yet taken.
    // Data scans of the questions asked so far: the least time they took at the chip.
    int64_t questionScans = 0;
    int askAhead = 1;
    int askCap = 1;
    int firstPauseMs = 0;  // before the first question of the next wait
    int spacingUs = 0;
    struct Question {
        Unanswered word;
        uint32_t expected = 0;
    };
    std::vector<Question> questions;  // queued, answers not yet taken
    std::vector<uint32_t> ahead;
    size_t nextAhead = 0;
};
