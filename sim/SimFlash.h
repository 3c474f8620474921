#pragma once
// A parallel NOR flash with the JEDEC/AMD command set, in x8 or x16 mode, seen at its pins:
// the board hands it the levels of its lines whenever they change and asks for its output when
// the device samples the data lines. Write cycles latch the address on the later falling edge
// of WE# and CE# and the data on the first rising edge. Within one bus change the address and
// data lines settle before the strobes.
#include <cstdint>
#include <vector>

#include "sim/SimFault.h"
#include "sim/SimFlashConfig.h"

struct SimFlashLines {
    uint32_t address = 0;  // word address
    uint32_t data = 0;     // levels on the data lines (bit j = D j)
    bool ce = true;        // levels: true = high (inactive)
    bool we = true;
    bool oe = true;
};

class SimFlash {
public:
    enum class Mode : uint8_t { ReadArray, Unlocked1, Unlocked2, ProgramSetup, EraseSetup,
                                EraseUnlocked1, EraseUnlocked2, Autoselect, CfiQuery };

    // `memory` holds SizeBytes() bytes, word w at byte w * dataWidth, least significant first.
    SimFlash(SimFlashConfig config, std::vector<uint8_t> memory);

    // The lines have (possibly) changed at simulated time `nowUs`; faults go to `faults`.
    void SetLines(uint64_t nowUs, const SimFlashLines& lines, std::vector<SimFault>& faults);
    // Whether the flash drives its data lines: CE# and OE# low, WE# high.
    bool OutputEnabled() const { return !lines.ce && !lines.oe && lines.we; }
    // The word the flash drives at `nowUs` (meaningful while OutputEnabled()).
    uint32_t Output(uint64_t nowUs) const;

    bool Busy(uint64_t nowUs) const { return nowUs < busyUntil; }
    Mode CommandMode() const { return mode; }
    const std::vector<uint8_t>& Memory() const { return memory; }
    // Whether the contents changed since they were loaded or last marked saved.
    bool Changed() const { return changed; }
    void MarkSaved() { changed = false; }
    const SimFlashConfig& Config() const { return config; }

    uint64_t wordsProgrammed = 0;
    uint64_t sectorsErased = 0;

private:
    void Command(uint64_t nowUs, uint32_t address, uint32_t data, std::vector<SimFault>& faults);
    void Program(uint64_t nowUs, uint32_t address, uint32_t data);
    void EraseSector(uint64_t nowUs, uint32_t address);
    void EraseChip(uint64_t nowUs);
    uint32_t ReadWord(uint32_t address) const;
    uint32_t QueryValue(uint32_t address) const;
    uint32_t CfiValue(uint32_t offset) const;
    bool IsUnlock(uint32_t address, uint32_t unlock) const {
        return (address & unlockMask) == (unlock & unlockMask);
    }

    SimFlashConfig config;
    std::vector<uint8_t> memory;
    uint32_t wordMask = 0;
    uint32_t dataMask = 0;
    uint32_t unlockMask = 0;
    int queryShift = 0;          // x8 byte mode: query tables sit at even byte addresses
    uint32_t cfiAddress = 0x55;
    std::vector<uint8_t> cfi;    // CFI query table by offset

    SimFlashLines lines;
    bool writeCycle = false;     // CE# and WE# both low
    bool writeRefused = false;   // this write cycle saw OE# low
    uint32_t latchedAddress = 0;
    Mode mode = Mode::ReadArray;
    uint64_t busyUntil = 0;
    bool busyErasing = false;
    uint32_t busyData = 0;       // the word being programmed, for DQ7 polling
    bool toggle = false;         // DQ6 while busy
    bool changed = false;
};
