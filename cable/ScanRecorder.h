#pragma once
// The side of a cable that writes the scans into a file for a player (SVF, XSVF) instead of
// driving a board. Nothing comes back from such a cable: a captured scan reads as what the
// command expects of it (told through ExpectNextCapture; 0 elsewhere), and the file checks it
// on the board. A command cannot branch on a capture, so waits on the chip become blind waits.
#include <cstdint>
#include <string>

#include "cable/ChainFraming.h"

class ScanRecorder {
public:
    ScanRecorder() = default;
    ScanRecorder(const ScanRecorder&) = delete;
    ScanRecorder& operator=(const ScanRecorder&) = delete;
    virtual ~ScanRecorder() = default;

    // The next captured shift of `count` bits must read bit i of `expected` wherever bit i of
    // `mask` is set (both packed as Shift's bits). Kept until that shift; one of another length
    // drops it.
    virtual void ExpectNextCapture(const uint8_t* expected, const uint8_t* mask, int count) = 0;
    // The other members of the chain around the target, written as header and trailer bits.
    virtual void SetFraming(const ChainFraming& framing) = 0;
    // A line of the file's comment header (tool, FCD file, data file, range, CRC).
    virtual void Annotate(const std::string& line) = 0;
    // The run failed or was stopped: Persist writes no file (an existing one stays as it was).
    virtual void Abandon() = 0;
    // The file's name and, once written, its size in bytes.
    virtual const std::string& Path() const = 0;
    virtual uint64_t WrittenBytes() const = 0;
    // "SVF" or "XSVF".
    virtual const char* FormatName() const = 0;
};
