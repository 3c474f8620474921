#pragma once
// Turns TAP operations into MPSSE commands (FTDI AN_108) and records where each answer byte
// goes. TMS bits are gathered into commands of at most 6 bits with TDI in bit 7; a scan's body
// goes out as byte shifts, then bit shifts, and its last bit as a TMS command with the exit.
// The encoder follows the TAP state, so TMS bits clocked where TDI does not matter (outside
// Shift-DR/IR) join a neighbouring TMS command whatever TDI level they asked for.
#include <cstdint>
#include <cstddef>
#include <deque>
#include <initializer_list>
#include <vector>

#include "cable/MpsseAnswer.h"

class MpsseEncoder {
public:
    // Edges and features of the engine the stream is for.
    void SetSampleFalling(bool falling) { sampleFalling = falling; }
    void SetClocksWithoutData(bool available) { clocksWithoutData = available; }

    // `count` bits of TMS, bit 0 first, with TDI at `tdi` where it matters.
    void ClockTms(uint32_t tmsBits, int count, bool tdi);
    // One byte-shift command of 1..65536 bytes in Shift-xR; `tdi` null: zeros; `tdo` null: no
    // capture, else the bytes go to tdo[0..count).
    void ShiftBytes(const uint8_t* tdi, uint8_t* tdo, int count);
    // One bit-shift command of 1..8 bits (bit 0 of `bits` first); a capture goes to `tdo` from
    // bit `tdoBit` on.
    void ShiftBits(uint8_t bits, int count, uint8_t* tdo, uint32_t tdoBit);
    // The scan's last bit with TMS high (Shift-xR to Exit1-xR); a capture goes to bit `tdoBit`.
    void ExitBit(bool tdi, uint8_t* tdo, uint32_t tdoBit);
    // `count` clocks with TMS low: clocks without data where the TAP stays put and the chip has
    // them, else TMS commands of zeros.
    void Idle(int count);
    // ADBUS / ACBUS value and direction.
    void SetLow(uint8_t value, uint8_t direction);
    void SetHigh(uint8_t value, uint8_t direction);
    // Any other command, as it is.
    void Raw(std::initializer_list<uint8_t> bytes);

    // Writes out the TMS command being gathered.
    void EmitPending();
    // Whether a TMS command is being gathered, and whether it captures.
    bool Pending() const { return pendingCount > 0; }
    bool PendingCaptures() const { return pendingReads > 0; }

    // The commands emitted so far, and the answer bytes they will bring.
    std::vector<uint8_t>& Bytes() { return out; }
    uint64_t AnswersEmitted() const { return answersEmitted; }
    // Where the answers go, in order; the cable consumes from the front.
    std::deque<MpsseAnswer>& Answers() { return answers; }

    // TRST has put the TAP into Test-Logic-Reset.
    void TapReset() { state = 0; }
    // The TAP state the stream leaves the device in (an unknown state until five TMS ones).
    int TapStateIndex() const { return state; }
    bool TapKnown() const { return state >= 0; }

private:
    void AddTmsClock(bool tms, bool tdi, bool cares, uint8_t* tdo, uint32_t tdoBit);
    void Advance(bool tms);
    bool InShift() const;
    void Answer(const MpsseAnswer& answer);

    bool sampleFalling = false;
    bool clocksWithoutData = true;
    std::vector<uint8_t> out;
    std::deque<MpsseAnswer> answers;
    uint64_t answersEmitted = 0;

    // The TMS command being gathered.
    int pendingCount = 0;
    uint8_t pendingBits = 0;
    bool pendingTdi = false;
    bool pendingTdiFixed = false;  // a clock in Shift-xR fixed the TDI level
    int pendingReads = 0;
    struct Read {
        int clock;
        uint8_t* dest;
        uint32_t bit;
    };
    Read reads[6]{};

    int state = -1;        // TAP state (TapState numbering), -1 unknown
    int onesInARow = 0;    // TMS ones while the state is unknown
    bool tmsPin = true;    // the TMS line's level after the last command
};
