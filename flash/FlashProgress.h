#pragma once
// Progress of a flash operation as the operations report it to their progress callback.
#include <cstdint>
#include <functional>

enum class FlashStep { Read, Blank, Verify, Write, Erase };

struct FlashProgress {
    FlashStep step = FlashStep::Read;
    // Percentage of the range's words walked (what the text display shows); for an erase, of
    // the range's bytes up to the block being erased.
    int percent = 0;
    int64_t done = 0;    // bytes of the range behind the walk (erase: before the current block)
    int64_t total = 0;   // bytes of the range
    int64_t block = -1;  // erase: byte address of the block being erased; -1 otherwise
};

// Called every 64 words of a read, blank check, verify and write (at word indices that are a
// multiple of 64), and before each block an erase erases.
using ProgressCallback = std::function<void(const FlashProgress&)>;

// The display for a log or a pipe: the percentage and four backspaces ("%3d%%\b\b\b\b") for
// the word walks, nothing for an erase.
void PrintPercentProgress(const FlashProgress& progress);
