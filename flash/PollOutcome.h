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
    };
    Kind kind = Kind::Done;
    uint32_t status = 0;  // the last word read (bus order, low byte first)
    int elapsedMs = 0;
    int limitMs = 0;

    bool Ok() const { return kind == Kind::Done; }
};
