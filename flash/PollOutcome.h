#pragma once
// How a wait for the flash chip ended.
#include <cstdint>

struct PollOutcome {
    enum class Kind {
        Done,         // the chip finished without an error
        Timeout,      // still busy when the time limit ran out
        ChipFailed,   // AMD style: DQ5 set while still busy
        StatusError,  // Intel style: SR7 set with error bits
        BufferAbort,  // AMD style: DQ1 set, the write buffer sequence was aborted
        Mismatch,     // AMD style: the chip is done but the word reads other than it should
        LateBusy,     // a question checked later found the chip busy past its longest word time
    };
    // What was waited for: the word read at the end is compared with all ones after an erase
    // and with the last word written after a program.
    enum class Work { Erase, Word, Buffer };
    Kind kind = Kind::Done;
    Work work = Work::Word;
    uint32_t status = 0;    // the last word read (bus order, low byte first)
    uint32_t expected = 0;  // Mismatch: the word that should have been read
    int width = 1;          // bytes per word
    int elapsedMs = 0;
    int limitMs = 0;
    int busyAnswers = 0;    // questions that found the chip still busy

    bool Ok() const { return kind == Kind::Done; }
};
