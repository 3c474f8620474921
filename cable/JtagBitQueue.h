#pragma once
// TCK cycles waiting for a probe that takes whole vectors (J-Link, CMSIS-DAP): per cycle the TMS
// and TDI levels and whether its TDO is wanted, packed LSB first, and where each captured run of
// TDO bits goes. Cycles are numbered from the queue's start; Take removes sent ones from the
// front, Deliver places the TDO bits of sent cycles, in order.
#include <cstdint>
#include <deque>
#include <vector>

class JtagBitQueue {
public:
    // `count` cycles with TMS from `tmsBits` (bit 0 first, count <= 32) and TDI held at `tdi`.
    void Clock(uint32_t tmsBits, int count, bool tdi);
    // A shift of `count` bits (TDI from `tdi` packed LSB first, null: zeros), TMS low except on the
    // last bit with `exitOnLast`; with `tdo` the bits shifted out go there, packed the same way.
    void Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast);
    // `count` cycles with TMS and TDI low.
    void Idle(int64_t count);

    // Cycles queued and not yet taken; the number of the first of them.
    uint64_t Size() const { return end - head; }
    uint64_t Head() const { return head; }
    uint64_t End() const { return end; }
    // Levels of queued cycle `at` (Head() <= at < End()).
    bool Tms(uint64_t at) const { return Bit(tms, at - base); }
    bool Tdi(uint64_t at) const { return Bit(tdi, at - base); }
    bool Wanted(uint64_t at) const { return Bit(wanted, at - base); }
    // Copies the TMS and TDI levels of the next `count` cycles, packed from bit 0, into the two
    // buffers (count / 8 rounded up bytes each) and takes them off the queue.
    void Take(uint32_t count, uint8_t* tmsOut, uint8_t* tdiOut);
    // Takes the next `count` cycles off the queue (their levels already read through Tms/Tdi).
    void Skip(uint64_t count);
    // The TDO bits of taken cycles `first`.. `first + count - 1`, packed from bit 0 of `bits`:
    // each capture gets its part. Calls come in cycle order.
    void Deliver(uint64_t first, uint32_t count, const uint8_t* bits);
    // Captures still waiting for their bits.
    bool CapturesPending() const { return !captures.empty(); }
    // Every pending capture reads as zeros, and the queue is emptied.
    void Abandon();

private:
    struct Capture {
        uint64_t first;  // cycle of its bit 0
        uint32_t count;
        uint8_t* dest;
        uint32_t delivered;  // bits placed so far
    };
    static bool Bit(const std::vector<uint64_t>& words, uint64_t at);
    void Push(bool tmsLevel, bool tdiLevel, bool want);
    void Compact();

    std::vector<uint64_t> tms, tdi, wanted;
    uint64_t base = 0;  // cycle of bit 0 of word 0
    uint64_t head = 0;
    uint64_t end = 0;
    std::deque<Capture> captures;
};
