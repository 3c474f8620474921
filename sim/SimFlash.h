#pragma once
// A parallel NOR flash in x8 or x16 mode, seen at its pins: the board hands it the levels of its
// lines whenever they change and asks for its output when the device samples the data lines.
// Write cycles latch the address on the later falling edge of WE# and CE# and the data on the
// first rising edge, and go to the chip's command set (AMD or Intel, by the settings). Within
// one bus change the address and data lines settle before the strobes.
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/SimCommandSet.h"
#include "sim/SimFault.h"
#include "sim/SimFlashArray.h"
#include "sim/SimFlashConfig.h"
#include "sim/SimFlashMode.h"

struct SimFlashLines {
    uint32_t address = 0;  // word address
    uint32_t data = 0;     // levels on the data lines (bit j = D j)
    bool ce = true;        // levels: true = high (inactive)
    bool we = true;
    bool oe = true;
};

class SimFlash {
public:
    using Mode = SimFlashMode;

    // `memory` holds SizeBytes() bytes, word w at byte w * dataWidth, least significant first.
    SimFlash(SimFlashConfig config, std::vector<uint8_t> memory);

    // The lines have (possibly) changed at simulated time `nowUs`; faults go to `faults`.
    void SetLines(uint64_t nowUs, const SimFlashLines& lines, std::vector<SimFault>& faults);
    // Whether the flash drives its data lines: CE# and OE# low, WE# high.
    bool OutputEnabled() const { return !lines.ce && !lines.oe && lines.we; }
    // The word the flash drives at `nowUs` (meaningful while OutputEnabled()).
    uint32_t Output(uint64_t nowUs) const;

    bool Busy(uint64_t nowUs) const { return commands->Busy(nowUs); }
    Mode CommandMode() const { return commands->Mode(); }
    const std::vector<uint8_t>& Memory() const { return array.Memory(); }
    // Whether the contents changed since they were loaded or last marked saved.
    bool Changed() const { return array.Changed(); }
    void MarkSaved() { array.MarkSaved(); }
    const SimFlashConfig& Config() const { return config; }
    uint64_t WordsProgrammed() const { return array.WordsProgrammed(); }
    uint64_t SectorsErased() const { return array.SectorsErased(); }

private:
    SimFlashConfig config;
    SimFlashArray array;
    std::unique_ptr<SimCommandSet> commands;
    uint32_t wordMask = 0;
    uint32_t dataMask = 0;

    SimFlashLines lines;
    bool writeCycle = false;     // CE# and WE# both low
    bool writeRefused = false;   // this write cycle saw OE# low
    uint32_t latchedAddress = 0;
};
