#pragma once
// A JTAG cable as the TAP walks above it see it: TMS sequences, shifts of packed bits with an
// optional capture, the TRST and board reset lines, pauses, and a flush that delivers every
// queued capture. A cable may queue work and deliver captures late (a USB engine, a remote
// server); nothing a capture points at may be read before the next Flush.
#include <cstdint>
#include <string>

class ScanRecorder;

class JtagCable {
public:
    JtagCable() = default;
    JtagCable(const JtagCable&) = delete;
    JtagCable& operator=(const JtagCable&) = delete;
    virtual ~JtagCable() = default;

    // Makes the cable usable. 0, or non-zero with a one-line reason (no line break, no " !")
    // in `reason`; the caller prints it.
    virtual int Open(std::string& reason) = 0;
    // Gives the cable back. Safe to call more than once, and before Open.
    virtual void Close() = 0;

    // Clocks `count` (1..32) bits of `tmsBits` on TMS, bit 0 first, with TDI held at `tdi`.
    virtual void ClockTms(uint32_t tmsBits, int count, bool tdi) = 0;
    // Shifts `count` bits in Shift-IR or Shift-DR: bit i is bit (i % 8) of byte i / 8 of `tdi`
    // (null: all zeros). When `tdo` is not null the bits shifted out are stored there, packed
    // the same way, at the latest by the next Flush. With `exitOnLast` TMS is high on the last
    // bit, so the TAP ends in Exit1-xR.
    virtual void Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) = 0;
    // Clocks `count` TCK cycles with TMS low and TDI low (idle in Run-Test/Idle, or a delay a
    // cable without a host round trip can make in the stream).
    virtual void Idle(int count) {
        for (; count > 0; count -= 32) ClockTms(0, count > 32 ? 32 : count, false);
    }
    // The Idle clocks that last at least `us` microseconds: one per microsecond unless the
    // cable knows its clock.
    virtual int64_t ClocksForUs(int64_t us) const { return us > 0 ? us : 0; }

    // Pulses the TAP's TRST line (a cable without one does nothing).
    virtual void PulseTrst() = 0;
    // Ends the session: the TAP is left in Test-Logic-Reset and the lines released.
    virtual void Release() = 0;
    // Drives the board reset lines from the FCD's reset-control bits (a cable without such a
    // line changes nothing). `atOpen` marks the set-up value, which comes just before Open: a
    // cable that drives the line applies it once it is open.
    virtual void ResetControl(int value, bool atOpen) = 0;
    // The tool pauses `ms` milliseconds: a queuing cable sends what it holds first.
    virtual void Pause(int ms) = 0;

    // Delivers every queued capture. Returns 0, or non-zero once the cable has failed.
    virtual int Flush() = 0;
    // Sticky: non-zero once the cable has failed (peer gone, device lost, malformed answer).
    // Asks without a round trip.
    virtual int Failed() const = 0;
    // Makes what the cable's back end keeps beyond the run last (the simulated board saves its
    // flash image). Returns 0, or non-zero with a one-line reason (as Open's). Most keep nothing.
    virtual int Persist(std::string& reason) {
        (void)reason;
        return 0;
    }
    // The cable's recording side when it writes the scans into a file for a player instead of
    // driving a board (see cable/ScanRecorder.h); null for every cable that drives one.
    virtual ScanRecorder* Recorder() { return nullptr; }
    // How many captured scans a walk should queue before it needs their captures (it then
    // flushes once per window): 1 for a cable without latency, more for one whose every
    // Flush costs a round trip (remote, USB).
    virtual int CaptureWindow() const { return 1; }
    // True when DeliverOldest can leave the later captures queued, so that a walk gains by
    // queueing the next window before it waits for the one before (the peer works on one
    // while the host prepares the other).
    virtual bool DeliversInPart() const { return false; }
    // Delivers at least the oldest `count` captured scans still queued; later ones may stay
    // queued. Returns 0, or non-zero once the cable has failed. The default delivers them all.
    virtual int DeliverOldest(int count) {
        (void)count;
        return Flush();
    }
};
