#pragma once
// An emulated J-Link on the simulated board: it takes jaylink_jtag_io's TMS and TDI vectors and
// clocks them into the board's TAP edge by edge (TDO sampled before each rising edge, as the
// probe samples it), drives TRST and the board reset, and keeps the speed it was told. It checks
// how it is driven (JTAG selected, a speed set, the command version of its hardware, vectors
// within its memory) and notes each misuse as a fault. Its clock is the host's projected time:
// a call costs a USB high-speed microframe each way, the bytes at the bus's rate and one TCK
// period per cycle.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimBoard.h"
#include "sim/SimJlinkOptions.h"

struct SimJlinkStats {
    uint64_t calls = 0;      // jaylink_jtag_io calls
    uint64_t clocks = 0;     // TCK cycles
    uint64_t tckPs = 0;      // time spent clocking
    uint64_t usbPs = 0;      // time the USB transfers took
    uint64_t bytesOut = 0;   // TMS and TDI bytes
    uint64_t bytesIn = 0;    // TDO bytes
    uint64_t pausePs = 0;    // host sleeps of a millisecond or more
    uint64_t trstPulses = 0;
    uint64_t resets = 0;     // board reset assertions
};

class SimJlink {
public:
    static constexpr uint64_t kMicroframePs = 125'000'000;
    static constexpr uint64_t kPsPerByte = 25'000;  // 40 MB/s on the bus

    SimJlink(SimBoard* board, const SimJlinkOptions& options);

    int SelectInterface(int interface);
    // The speed in kHz the probe makes of a request (its divider rounds up).
    void SetSpeed(uint16_t khz);
    // Runs one vector; false when it breaks the probe's rules (noted as a fault).
    bool JtagIo(const uint8_t* tms, const uint8_t* tdi, uint8_t* tdo, uint32_t bits, int version);
    void SetTrst(bool high);
    void SetReset(bool high);

    uint64_t NowPs() const { return nowPs; }
    void Sleep(uint64_t us);
    uint32_t ClockHz() const { return clockHz; }
    const SimJlinkStats& Stats() const { return stats; }
    const std::vector<std::string>& Faults() const { return faults; }

private:
    void Fault(const std::string& text);
    uint64_t PeriodPs() const { return clockHz == 0 ? 0 : (1'000'000'000'000ull + clockHz / 2) / clockHz; }

    SimBoard* board;
    SimJlinkOptions options;
    bool jtagSelected = false;
    uint32_t clockHz = 0;
    bool trstLow = false;
    bool resetLow = false;
    uint64_t nowPs = 0;
    SimJlinkStats stats;
    std::vector<std::string> faults;
};
