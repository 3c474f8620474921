#pragma once
// One encoding of the scans a recording cable saw (SVF text, XSVF bytes). The cable hands it
// the TAP's steps in order; Finish gives the file's bytes. Bits are packed as JtagCable::Shift
// packs them: bit i (the i-th shifted) is bit i % 8 of byte i / 8.
#include <cstdint>
#include <string>
#include <vector>

#include "cable/ChainFraming.h"

class VectorEncoder {
public:
    VectorEncoder() = default;
    VectorEncoder(const VectorEncoder&) = delete;
    VectorEncoder& operator=(const VectorEncoder&) = delete;
    virtual ~VectorEncoder() = default;

    virtual void SetFraming(const ChainFraming& framing) = 0;
    // A TRST pulse.
    virtual void PulseTrst() = 0;
    // The TAP went to Test-Logic-Reset.
    virtual void Reset() = 0;
    // An instruction (`ir`) or data scan of `count` bits. With `expected` the bits where `mask`
    // is set must be read back.
    virtual void Scan(bool ir, int count, const std::vector<uint8_t>& tdi, const std::vector<uint8_t>* expected,
                      const std::vector<uint8_t>* mask) = 0;
    // A wait in Run-Test/Idle of at least `clocks` TCK cycles and `microseconds`.
    virtual void Wait(int64_t clocks, int64_t microseconds) = 0;
    // The whole file: `header` as comment lines first.
    virtual std::string Finish(const std::vector<std::string>& header) = 0;
};
