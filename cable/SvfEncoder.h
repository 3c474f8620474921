#pragma once
// The scans as Serial Vector Format text: TRST, STATE, FREQUENCY, SIR and SDR (TDI always, TDO
// and MASK where a capture is checked), RUNTEST for waits, and HIR/TIR/HDR/TDR for the other
// members of a chain (their BYPASS bits), so that every SIR and SDR carries the target's bits.
#include <cstdint>
#include <string>
#include <vector>

#include "cable/VectorEncoder.h"

class SvfEncoder : public VectorEncoder {
public:
    explicit SvfEncoder(uint32_t frequencyHz);

    void SetFraming(const ChainFraming& framing) override { frame = framing; }
    void PulseTrst() override;
    void Reset() override;
    void Scan(bool ir, int count, const std::vector<uint8_t>& tdi, const std::vector<uint8_t>* expected,
              const std::vector<uint8_t>* mask) override;
    void Wait(int64_t clocks, int64_t microseconds) override;
    std::string Finish(const std::vector<std::string>& header) override;

    // `count` packed bits as SVF hex: the last bit shifted is the most significant.
    static std::string Hex(const std::vector<uint8_t>& bits, int first, int count);
    // A positive number in SVF's real form: 1000000 and exponent -6 give "1.0E+00".
    static std::string Real(int64_t value, int exponent);

private:
    // The header and trailer statement of one register kind, written when they change.
    void Frame(bool ir, int before, int after);

    uint32_t frequency;
    ChainFraming frame;
    std::string body;
    // Header and trailer bits in force for instruction and data scans.
    int irBefore = 0, irAfter = 0, drBefore = 0, drAfter = 0;
};
