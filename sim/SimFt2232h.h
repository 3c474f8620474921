#pragma once
// An emulated FTDI chip with an MPSSE engine (an FT2232H channel; or an FT2232D, or a chip with
// no MPSSE at all) on the simulated board. It decodes the MPSSE byte stream the host writes —
// shifts in bit and byte modes with their edges, TMS commands, GPIO set and read, the clock
// divisor, divide-by-5, loopback, clocks without data, send-immediate, and the bad-command echo
// for anything else — and drives the board's TAP edge by edge, its clock advancing one TCK
// period per clock. The USB side is modelled too: a transfer costs at least one 125 µs
// microframe, the chip takes commands into a FIFO of its size and holds answers in another, and
// answers reach the host after a send-immediate, a full packet or the latency timer. So the
// host's time (NowUs) is a projection of the real run's wall time.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cable/FtdiLayout.h"
#include "sim/SimBoard.h"

enum class SimFtdiChipKind : uint8_t { Ft2232h, Ft2232d, NoMpsse };

struct SimFt2232hStats {
    uint64_t bytesIn = 0;        // command bytes the engine took
    uint64_t answerBytes = 0;    // answer bytes the host read
    uint64_t writes = 0;
    uint64_t reads = 0;
    uint64_t microframes = 0;    // USB time, in 125 µs frames, the transfers cost at least
    uint64_t clocks = 0;         // TCK cycles
    uint64_t tckPs = 0;          // time the engine spent clocking
    uint64_t sendImmediates = 0;
    uint64_t badCommands = 0;    // bad-command echoes (the sync markers 0xAA and 0xAB included)
    uint64_t trstAssertions = 0;
    uint64_t srstAssertions = 0;
    uint64_t roundTrips = 0;     // reads that brought answers to commands written since the last such read
    uint64_t pausePs = 0;        // host sleeps of a millisecond or more (the tool's pauses)
};

class SimFt2232h {
public:
    static constexpr uint64_t kMicroframePs = 125'000'000;
    static constexpr uint64_t kBytesPerMicroframe = 13 * 512;  // high-speed bulk at most
    static constexpr int kPacketPayload = 510;                 // 512 less the two status bytes

    SimFt2232h(SimBoard* board, SimFtdiChipKind kind, FtdiLayout layout);

    // USB control requests: reset, latency, bit mode, purge.
    void UsbReset();
    void SetLatencyMs(unsigned ms) { latencyPs = static_cast<uint64_t>(ms == 0 ? 1 : ms) * 1'000'000'000; }
    void SetMpsse(bool on);
    void Purge();
    // Bulk transfers: bytes taken (or -1 once the engine would stall for good), bytes read.
    int Write(const uint8_t* data, int size);
    int Read(uint8_t* data, int size);

    // The host's clock, and its sleeps.
    uint64_t NowPs() const { return hostPs; }
    void Sleep(uint64_t us) {
        hostPs += us * 1'000'000;
        if (us >= 1000) stats.pausePs += us * 1'000'000;
    }

    const SimFt2232hStats& Stats() const { return stats; }
    // Protocol faults the engine noticed (unknown commands, an answer FIFO overrun, a command cut
    // off at the end), one line each.
    const std::vector<std::string>& Faults() const { return faults; }
    // The engine's state: clock set, pins, lines.
    uint32_t ClockHz() const;
    bool DivideBy5() const { return divideBy5; }
    uint16_t PinValues() const { return value; }
    uint16_t PinDirections() const { return direction; }
    bool TrstAsserted() const { return trst; }
    bool SrstAsserted() const { return srst; }
    // Unread answers and commands not yet complete, when the host closes.
    void Finish();

private:
    size_t CommandLength(size_t at) const;
    void Execute(size_t at, size_t length, uint64_t arrivalPs);
    void Shift(uint8_t opcode, const uint8_t* data, int count, bool bitMode, bool tms);
    void Clock(bool tms, bool tdi, bool sampleNeg, bool writeNeg, uint8_t* tdo);
    void Answer(uint8_t byte);
    void SendAll(uint64_t atPs);
    void UpdateLines();
    bool LineAsserted(const FtdiSignal& signal) const;
    void Fault(const std::string& text);
    uint64_t PeriodPs() const;
    uint64_t ConsumedAt(uint64_t byteIndex);

    SimBoard* board;
    SimFtdiChipKind kind;
    FtdiLayout layout;
    bool mpsse = false;
    bool configured = false;  // the host has set pins, the clock or shifted

    // Engine state.
    uint16_t divisor = 0;
    bool divideBy5 = true;
    bool loopback = false;
    bool threePhase = false;
    uint16_t value = 0;
    uint16_t direction = 0;
    bool trst = false;
    bool srst = false;
    uint64_t enginePs = 0;   // when the engine is done with what it took
    uint64_t commandPs = 0;  // time within the command being executed

    // Host side.
    uint64_t hostPs = 0;
    uint64_t latencyPs = 16'000'000'000;  // the chip's default 16 ms
    static constexpr uint64_t kNever = ~uint64_t{0};
    struct AnswerByte {
        uint8_t value;
        uint64_t producedPs;
        uint64_t sentPs;  // kNever until a send-immediate or a full packet sends it
    };
    std::deque<AnswerByte> answers;
    size_t unsent = 0;  // answers at the back not yet sent
    uint32_t answerFifo = 4096;
    uint32_t commandFifo = 4096;

    // Commands: bytes taken but not yet a whole command, and when recent commands started.
    std::vector<uint8_t> input;
    uint64_t inputBase = 0;  // global index of input[0]
    struct Started {
        uint64_t endByte;
        uint64_t startPs;
    };
    std::deque<Started> started;
    bool stalled = false;
    bool writtenSinceAnswers = false;  // a write came after the last read that brought answers

    SimFt2232hStats stats;
    std::vector<std::string> faults;
};
