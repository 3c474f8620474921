#pragma once
// The read or command state a simulated flash chip is in, for either command set.
#include <cstdint>

enum class SimFlashMode : uint8_t {
    ReadArray,
    // AMD/JEDEC command set
    Unlocked1, Unlocked2, ProgramSetup, EraseSetup, EraseUnlocked1, EraseUnlocked2, Autoselect,
    CfiQuery,
    // write buffer (AMD: 0x25, count, words, 0x29; Intel: 0xE8, count, words, 0xD0)
    BufferCount, BufferLoad, BufferConfirm, BufferAbort,
    // Intel command set (ProgramSetup, EraseSetup and CfiQuery shared)
    ReadStatus, ReadId, LockSetup,
};
