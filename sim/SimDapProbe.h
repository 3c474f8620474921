#pragma once
// An emulated CMSIS-DAP probe on the simulated board. It parses each packet as the probe's
// firmware does — DAP_Info (vendor, product, serial, protocol version, capabilities, packet count
// and size), DAP_Connect, DAP_Disconnect, DAP_SWJ_Pins, DAP_SWJ_Clock and DAP_JTAG_Sequence;
// any other command is answered with 0xFF — and runs the sequences on the board's TAP edge by
// edge (TMS and TDI set before the rising edge, TDO sampled before it). It notes as faults what
// breaks the protocol: a packet longer than the packet size, a command cut off, sequences
// before DAP_Connect JTAG, more packets in flight than the packet count. Its clock projects the
// host's time: each packet costs a USB frame each way (125 µs on v2's high-speed bulk, 1 ms on
// v1's HID), the probe works through packets in order, one TCK period per cycle.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "sim/SimBoard.h"
#include "sim/SimDapOptions.h"

struct SimDapStats {
    uint64_t packets = 0;     // command packets taken
    uint64_t sequences = 0;   // DAP_JTAG_Sequence sequences run
    uint64_t bytesOut = 0;    // request bytes
    uint64_t bytesIn = 0;     // answer bytes
    uint64_t clocks = 0;
    uint64_t tckPs = 0;
    uint64_t pausePs = 0;     // host sleeps of a millisecond or more
    uint64_t roundTrips = 0;  // reads the host had to wait for
    uint64_t trstPulses = 0;
    uint64_t resets = 0;
    uint64_t maxInFlight = 0;
};

class SimDapProbe {
public:
    SimDapProbe(SimBoard* board, const SimDapOptions& options);

    // A packet from the host (its answer queued), and the oldest answer for the host: false
    // when none is queued.
    void Take(const uint8_t* data, size_t size);
    bool Answer(std::vector<uint8_t>& answer);
    bool Pending() const { return !answers.empty(); }
    // The host waits `us` for an answer that does not come, or sleeps.
    void Sleep(uint64_t us);

    uint64_t NowPs() const { return hostPs; }
    uint32_t ClockHz() const { return clockHz; }
    bool Connected() const { return connected; }
    const SimDapStats& Stats() const { return stats; }
    const std::vector<std::string>& Faults() const { return faults; }

private:
    void Execute(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
    void Info(uint8_t id, std::vector<uint8_t>& out) const;
    bool Sequences(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
    void Pins(uint8_t value, uint8_t select);
    void Fault(const std::string& text);
    uint64_t FramePs() const { return options.version == 1 ? 1'000'000'000ull : 125'000'000ull; }

    SimBoard* board;
    SimDapOptions options;
    bool connected = false;
    uint32_t clockHz = 1000000;
    bool trstLow = false;
    bool resetLow = false;
    uint64_t hostPs = 0;
    uint64_t probePs = 0;  // when the probe is done with what it took
    struct Queued {
        std::vector<uint8_t> bytes;
        uint64_t readyPs;
    };
    std::deque<Queued> answers;
    SimDapStats stats;
    std::vector<std::string> faults;
};
