/*
 * Turns TAP clocks and data shifts into MPSSE command bytes and queues, in the same order, where
 * each answer belongs. TMS clocks collect in one pending command so that short sequences share it;
 * other commands call EmitPending first, which keeps the bytes in clock order. The TAP state is
 * followed clock by clock to know when TDI matters and when idle clocks may go without data.
 */
#include "cable/MpsseEncoder.h"

#include <cstddef>

#include "cable/MpsseOpcode.h"
#include "cable/TapState.h"

namespace {
constexpr int kReset = static_cast<int>(TapState::TestLogicReset);
constexpr int kIdle = static_cast<int>(TapState::RunTestIdle);
constexpr int kShiftDr = static_cast<int>(TapState::ShiftDr);
constexpr int kShiftIr = static_cast<int>(TapState::ShiftIr);
constexpr int kPauseDr = static_cast<int>(TapState::PauseDr);
constexpr int kPauseIr = static_cast<int>(TapState::PauseIr);
// States that hold with TMS low and ignore TDI: clocks without data may run there.
bool StableIgnoringTdi(int state) { return state == kIdle || state == kPauseDr || state == kPauseIr; }
}  // namespace

bool MpsseEncoder::InShift() const { return state == kShiftDr || state == kShiftIr; }

// A negative state means unknown. Five clocks in a row with TMS high lead to Test-Logic-Reset from
// any state, so tracking starts there; a low TMS restarts the count.
void MpsseEncoder::Advance(bool tms) {
    if (state < 0) {
        onesInARow = tms ? onesInARow + 1 : 0;
        if (onesInARow >= 5) state = kReset;
        return;
    }
    state = static_cast<int>(NextTapState(static_cast<TapState>(state), tms ? 1 : 0));
}

void MpsseEncoder::Answer(const MpsseAnswer& answer) {
    answers.push_back(answer);
    answersEmitted += answer.AnswerBytes();
}

void MpsseEncoder::AddTmsClock(bool tms, bool tdi, bool cares, uint8_t* tdo, uint32_t tdoBit) {
    if (pendingCount > 0) {
        const bool fits = pendingCount < mpsse::kMaxTmsBits;
        // One TMS command has a single TDI level for all its clocks. Two clocks that ignore TDI
        // can be followed by one that needs it high, which sets the level for all three; a later
        // clock that needs it low starts a new command.
        const bool tdiAgrees = tdi == pendingTdi || !cares || !pendingTdiFixed;
        if (!fits || !tdiAgrees) EmitPending();
    }
    if (pendingCount == 0) {
        pendingTdi = tdi;
        pendingTdiFixed = false;
    }
    if (cares && !pendingTdiFixed) {
        pendingTdi = tdi;
        pendingTdiFixed = true;
    }
    if (tms) pendingBits = static_cast<uint8_t>(pendingBits | (1u << pendingCount));
    if (tdo != nullptr) reads[pendingReads++] = Read{pendingCount, tdo, tdoBit};
    ++pendingCount;
    Advance(tms);
}

void MpsseEncoder::ClockTms(uint32_t tmsBits, int count, bool tdi) {
    for (int i = 0; i < count; ++i) {
        // An unknown state may be Shift-xR: its TDI level is kept.
        const bool cares = state < 0 || InShift();
        AddTmsClock(((tmsBits >> i) & 1u) != 0, tdi, cares, nullptr, 0);
    }
}

void MpsseEncoder::EmitPending() {
    if (pendingCount == 0) return;
    uint8_t opcode = mpsse::kTmsOut;
    if (pendingReads > 0) opcode |= mpsse::kReadTdo | (sampleFalling ? mpsse::kReadNeg : 0);
    out.push_back(opcode);
    out.push_back(static_cast<uint8_t>(pendingCount - 1));
    out.push_back(static_cast<uint8_t>(pendingBits | (pendingTdi ? 0x80 : 0)));
    tmsPin = ((pendingBits >> (pendingCount - 1)) & 1u) != 0;
    // With six clocks pending, reads at clocks 0 and 5 take bits 2 and 7 of one answer byte; the
    // second is marked again and adds nothing to the answer count.
    if (pendingReads > 0) {
        // The engine shifts read bits in from the top: after n clocks, clock j is at bit 8 - n + j.
        // A second read in the same command takes other bits of the same answer byte.
        for (int r = 0; r < pendingReads; ++r)
            Answer(MpsseAnswer{reads[r].dest, reads[r].bit, 0, 1,
                               static_cast<uint8_t>(8 - pendingCount + reads[r].clock), r > 0});
    }
    pendingCount = 0;
    pendingBits = 0;
    pendingReads = 0;
}

// The count must be 1 to 65536, as it is sent less one in 16 bits: 300 goes out as 0x2B, 0x01. TMS
// does not move, so the tracked state stays.
void MpsseEncoder::ShiftBytes(const uint8_t* tdi, uint8_t* tdo, int count) {
    EmitPending();
    uint8_t opcode = mpsse::kBytesOut;
    if (tdo != nullptr) opcode |= mpsse::kReadTdo | (sampleFalling ? mpsse::kReadNeg : 0);
    const unsigned length = static_cast<unsigned>(count - 1);
    out.push_back(opcode);
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    if (tdi != nullptr)
        out.insert(out.end(), tdi, tdi + count);
    else
        out.insert(out.end(), static_cast<size_t>(count), 0);
    if (tdo != nullptr) Answer(MpsseAnswer{tdo, 0, static_cast<uint32_t>(count), 0, 0});
}

void MpsseEncoder::ShiftBits(uint8_t bits, int count, uint8_t* tdo, uint32_t tdoBit) {
    EmitPending();
    uint8_t opcode = mpsse::kBitsOut;
    if (tdo != nullptr) opcode |= mpsse::kReadTdo | (sampleFalling ? mpsse::kReadNeg : 0);
    out.push_back(opcode);
    out.push_back(static_cast<uint8_t>(count - 1));
    out.push_back(bits);
    if (tdo != nullptr)
        Answer(MpsseAnswer{tdo, tdoBit, 0, static_cast<uint8_t>(count), static_cast<uint8_t>(8 - count)});
}

// The last data bit travels in a TMS command and may stay pending after this call, so its answer
// is counted only by EmitPending.
void MpsseEncoder::ExitBit(bool tdi, uint8_t* tdo, uint32_t tdoBit) {
    AddTmsClock(true, tdi, true, tdo, tdoBit);
}

void MpsseEncoder::Idle(int count) {
    if (count <= 0) return;
    if (pendingCount > 0 && pendingCount + count <= mpsse::kMaxTmsBits) {
        ClockTms(0, count, false);
        return;
    }
    EmitPending();
    // Clocks without data leave TMS at its present level, so a high pin would move the TAP out of
    // its state. EmitPending ran first because it updates tmsPin.
    if (!clocksWithoutData || tmsPin || !StableIgnoringTdi(state)) {
        while (count > 0) {
            const int now = count > 32 ? 32 : count;
            ClockTms(0, now, false);
            count -= now;
        }
        return;
    }
    while (count >= 8) {
        // For 1003 clocks this sends one command for 125 bytes of clocks, and the 3 left over go
        // out as bits below.
        const int bytes = count / 8 > 65536 ? 65536 : count / 8;
        out.push_back(mpsse::kClockBytes);
        out.push_back(static_cast<uint8_t>(bytes - 1));
        out.push_back(static_cast<uint8_t>((bytes - 1) >> 8));
        count -= bytes * 8;
    }
    if (count > 0) {
        out.push_back(mpsse::kClockBits);
        out.push_back(static_cast<uint8_t>(count - 1));
    }
}

void MpsseEncoder::SetLow(uint8_t value, uint8_t direction) {
    Raw({mpsse::kSetLow, value, direction});
    // The pin can change here without a clock, so the level is noted but the TAP state is not
    // advanced.
    tmsPin = (value & mpsse::kPinTms) != 0;
}

void MpsseEncoder::SetHigh(uint8_t value, uint8_t direction) { Raw({mpsse::kSetHigh, value, direction}); }

// Answers are not counted here, so only commands that bring none may be passed.
void MpsseEncoder::Raw(std::initializer_list<uint8_t> bytes) {
    EmitPending();
    out.insert(out.end(), bytes.begin(), bytes.end());
}
