#pragma once
// The scans as XSVF, the compact binary form for small players: XCOMMENT lines for the header,
// XREPEAT 0 (a mismatch fails at once), XENDIR/XENDDR Run-Test/Idle, XSTATE for Test-Logic-Reset,
// XSIR (XSIR2 past 255 bits), XSDRSIZE when the length changes, XTDOMASK when the mask changes,
// XSDR for an unchecked data scan (under a zero mask) and XSDRTDO for a checked one, XRUNTEST
// for the wait after a scan (in microseconds), XCOMPLETE. Vectors are stored most significant
// byte first, the first bit shifted in bit 0 of the last byte. XSVF has no TRST here (the
// XSTATE reset follows every pulse) and no wait outside the one after a scan: a wait with no
// scan before it (the settling pause after a reset) is left out.
#include <cstdint>
#include <string>
#include <vector>

#include "cable/VectorEncoder.h"

class XsvfEncoder : public VectorEncoder {
public:
    XsvfEncoder();

    void SetFraming(const ChainFraming&) override {}
    void PulseTrst() override {}
    void Reset() override;
    void Scan(bool ir, int count, const std::vector<uint8_t>& tdi, const std::vector<uint8_t>* expected,
              const std::vector<uint8_t>* mask) override;
    void Wait(int64_t clocks, int64_t microseconds) override;
    std::string Finish(const std::vector<std::string>& header) override;

    // The XSVF instruction codes used.
    enum Code : uint8_t {
        kXComplete = 0x00,
        kXTdoMask = 0x01,
        kXSir = 0x02,
        kXSdr = 0x03,
        kXRunTest = 0x04,
        kXRepeat = 0x07,
        kXSdrSize = 0x08,
        kXSdrTdo = 0x09,
        kXState = 0x12,
        kXEndIr = 0x13,
        kXEndDr = 0x14,
        kXSir2 = 0x15,
        kXComment = 0x16,
    };

    // `count` packed bits as an XSVF vector of (count + 7) / 8 bytes.
    static std::string Vector(const std::vector<uint8_t>& bits, int count);

private:
    struct PendingScan {
        bool ir = false;
        int count = 0;
        std::vector<uint8_t> tdi, expected, mask;
        bool checked = false;
        int64_t waitUs = 0;
    };
    void EmitPending();
    void Put32(uint32_t value);

    std::string body;
    bool pending = false;
    PendingScan scan;
    int64_t runTestUs = 0;        // XRUNTEST in force
    int64_t sdrSize = -1;         // XSDRSIZE in force
    std::vector<uint8_t> tdoMask;  // XTDOMASK in force (as a vector of sdrSize bits)
    bool maskSet = false;
};
