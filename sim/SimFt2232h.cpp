/*
 * Simulates an FTDI chip's MPSSE engine together with the USB timing the host sees. Write queues
 * bytes, splits them into commands with CommandLength and runs the complete ones through Execute,
 * which clocks the board and queues answers that Read hands back later. Two clocks run side by
 * side in picoseconds: hostPs for the host and enginePs for the engine, with commandPs as the time
 * inside the current command. Both FIFOs are modelled, so a host that lets too many answers pile
 * up stalls the engine until a purge.
 */
#include "sim/SimFt2232h.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "cable/MpsseOpcode.h"

namespace {
constexpr uint64_t kPsPerUs = 1'000'000;
// Later faults are dropped, so a long faulty run cannot grow the list without end.
constexpr size_t kMaxFaults = 100;
}  // namespace

SimFt2232h::SimFt2232h(SimBoard* simBoard, SimFtdiChipKind chipKind, FtdiLayout adapterLayout)
    : board(simBoard), kind(chipKind), layout(std::move(adapterLayout)) {
    if (kind == SimFtdiChipKind::Ft2232d) {
        answerFifo = 128;
        commandFifo = 384;
    }
}

void SimFt2232h::Fault(const std::string& text) {
    if (faults.size() >= kMaxFaults) return;
    char head[48];
    std::snprintf(head, sizeof head, "fault at %llu us: mpsse ",
                  static_cast<unsigned long long>(commandPs / kPsPerUs));
    faults.push_back(head + text);
}

// Each TCK cycle takes two base ticks per divisor step: divisor 0 on the 60 MHz base gives 30 MHz,
// and divisor 29 gives 1 MHz. Three-phase clocking is not counted here, only in PeriodPs.
uint32_t SimFt2232h::ClockHz() const {
    const uint64_t base = (kind == SimFtdiChipKind::Ft2232d || divideBy5) ? 12'000'000 : 60'000'000;
    return static_cast<uint32_t>(base / ((1 + uint64_t{divisor}) * 2));
}

uint64_t SimFt2232h::PeriodPs() const {
    const uint64_t base = (kind == SimFtdiChipKind::Ft2232d || divideBy5) ? 12'000'000 : 60'000'000;
    // Adding half the base rounds to the nearest picosecond: divisor 0 at 12 MHz gives 166667.
    const uint64_t period = (2 * (1 + uint64_t{divisor}) * 1'000'000'000'000ull + base / 2) / base;
    return threePhase ? period + period / 2 : period;
}

void SimFt2232h::UsbReset() {
    Purge();
    mpsse = false;
    configured = false;
    divisor = 0;
    divideBy5 = true;
    loopback = false;
    threePhase = false;
    value = 0;
    direction = 0;
    // Comes after the pins turn into inputs, so that a reset line they were driving is seen as
    // released.
    UpdateLines();
}

void SimFt2232h::SetMpsse(bool on) {
    mpsse = on && kind != SimFtdiChipKind::NoMpsse;
    if (!on) {
        direction = 0;  // every pin an input again
        UpdateLines();
    }
}

// The byte numbering restarts at zero, so the queued input and the start records must go with it.
// Clearing the stall lets Write accept data again.
void SimFt2232h::Purge() {
    input.clear();
    inputBase = 0;
    started.clear();
    answers.clear();
    unsent = 0;
    stalled = false;
}

// Tells when the engine took the byte with this absolute index, meaning the start of the command
// holding it. A 3-byte command at index 10 ends at 13, so byte 12 finds it and byte 13 drops it.
// Callers must ask with rising indexes because passed records are discarded. With no record left,
// the answer is the time the engine becomes free.
uint64_t SimFt2232h::ConsumedAt(uint64_t byteIndex) {
    while (!started.empty() && started.front().endByte <= byteIndex) started.pop_front();
    if (started.empty()) return enginePs;
    return started.front().startPs;
}

int SimFt2232h::Write(const uint8_t* data, int size) {
    if (stalled || size < 0) return -1;
    ++stats.writes;
    writtenSinceAnswers = true;
    const uint64_t t0 = hostPs;
    // Rounds up to whole microframes; an empty write still costs one.
    const uint64_t frames = std::max<uint64_t>(1, (static_cast<uint64_t>(size) + kBytesPerMicroframe - 1) /
                                                      kBytesPerMicroframe);
    stats.microframes += frames;
    // Outside MPSSE mode the bytes only take time and are not interpreted.
    if (!mpsse || size == 0) {
        hostPs = t0 + frames * kMicroframePs;
        return size;
    }
    // Absolute index of this write's first byte; the tail of a command begun in an earlier write
    // may still lie before it.
    const uint64_t first = inputBase + input.size();
    input.insert(input.end(), data, data + size);
    size_t at = 0;
    while (true) {
        const size_t length = CommandLength(at);
        // An incomplete command stays queued for the next write to finish.
        if (length == 0 || at + length > input.size()) break;
        const uint64_t last = inputBase + at + length - 1;
        // The command's last byte: when USB brings it, and when the FIFO has room for it.
        const uint64_t local = last >= first ? last - first : 0;
        // Bytes count as arrived at the end of their microframe, so the first one is there one
        // microframe after the call.
        const uint64_t usb = t0 + (local / kBytesPerMicroframe + 1) * kMicroframePs;
        // A byte enters the FIFO only when the byte one FIFO length earlier has left it: with 384
        // bytes, byte 384 waits for byte 0.
        const uint64_t room = last >= commandFifo ? ConsumedAt(last - commandFifo) : 0;
        Execute(at, length, std::max(usb, room));
        if (stalled) return -1;
        at += length;
    }
    input.erase(input.begin(), input.begin() + static_cast<long>(at));
    // Moves in step with the erase, so that base plus offset still names the same byte.
    inputBase += at;
    const uint64_t lastByte = first + static_cast<uint64_t>(size) - 1;
    const uint64_t accepted = lastByte >= commandFifo ? ConsumedAt(lastByte - commandFifo) : 0;
    // The host is held until its last byte has found room in the FIFO, even if USB could have
    // carried it sooner.
    hostPs = std::max({hostPs, t0 + frames * kMicroframePs, accepted});
    return size;
}

int SimFt2232h::Read(uint8_t* data, int size) {
    ++stats.reads;
    const uint64_t begin = hostPs;
    // An answer reaches the host when it is sent, or when the latency time has passed since it was
    // produced, whichever comes first.
    auto availableAt = [this](const AnswerByte& a) { return std::min(a.sentPs, a.producedPs + latencyPs); };
    uint64_t t = hostPs + kMicroframePs;
    if (answers.empty() || availableAt(answers.front()) > t) {
        // Nothing yet: the chip answers the next IN token when data is sent, or with its status
        // alone when the latency timer runs out.
        uint64_t next = answers.empty() ? kNever : availableAt(answers.front());
        // Waits for the first answer but no longer than the latency time, after which the read may
        // return nothing. The result is then rounded up to a microframe boundary.
        t = std::min(std::max(next, t), hostPs + latencyPs);
        t = (t + kMicroframePs - 1) / kMicroframePs * kMicroframePs;
    }
    int count = 0;
    // Takes only what is available by then, so fewer bytes than asked for is a normal result.
    while (count < size && !answers.empty() && availableAt(answers.front()) <= t) {
        data[count++] = answers.front().value;
        answers.pop_front();
    }
    // The latency timer can deliver bytes that were never marked sent; without this clamp
    // SendAll's start index would go below zero.
    unsent = std::min(unsent, answers.size());
    hostPs = std::max(t, begin + kMicroframePs);
    stats.microframes += (hostPs - begin + kMicroframePs - 1) / kMicroframePs;
    stats.answerBytes += static_cast<uint64_t>(count);
    // Counts one round trip for the first read that returns data after a write, not for further
    // reads of the same answers.
    if (count > 0 && writtenSinceAnswers) {
        ++stats.roundTrips;
        writtenSinceAnswers = false;
    }
    return count;
}

void SimFt2232h::Finish() {
    if (!input.empty()) Fault("a command cut off at the end (" + std::to_string(input.size()) + " bytes)");
    if (!answers.empty()) Fault(std::to_string(answers.size()) + " answer bytes never read");
}

// Returns the command's full length with its opcode, or 0 when more bytes are needed to tell. The
// length may exceed what is queued, which Write checks. Unknown opcodes count as one byte so that
// Execute can reject them. The validity rule must match the one in Execute, or Execute would read
// operands that were not counted.
size_t SimFt2232h::CommandLength(size_t at) const {
    const size_t available = input.size() - at;
    if (available == 0) return 0;
    const uint8_t op = input[at];
    const bool highSpeed = kind != SimFtdiChipKind::Ft2232d;
    if (op < 0x80) {
        const bool tms = (op & mpsse::kWriteTms) != 0;
        const bool bitMode = (op & mpsse::kBitMode) != 0;
        const bool writeTdi = (op & mpsse::kWriteTdi) != 0;
        const bool read = (op & mpsse::kReadTdo) != 0;
        const bool valid = tms ? (bitMode && !writeTdi && (op & mpsse::kLsbFirst) != 0) : (writeTdi || read);
        if (!valid) return 1;
        if (tms) return 3;
        if (bitMode) return writeTdi ? 3 : 2;
        if (!writeTdi) return 3;
        if (available < 3) return 0;
        // The length field holds the count less one: 0x04 0x00 means 5 data bytes and a command of
        // 8.
        return 3 + (static_cast<size_t>(input[at + 1]) | static_cast<size_t>(input[at + 2]) << 8) + 1;
    }
    switch (op) {
        case mpsse::kSetLow:
        case mpsse::kSetHigh:
        case mpsse::kDivisor: return 3;
        case mpsse::kReadLow:
        case mpsse::kReadHigh:
        case mpsse::kLoopbackOn:
        case mpsse::kLoopbackOff:
        case mpsse::kSendImmediate: return 1;
        case mpsse::kDivBy5Off:
        case mpsse::kDivBy5On:
        case mpsse::kThreePhaseOn:
        case mpsse::kThreePhaseOff:
        case mpsse::kAdaptiveOn:
        case mpsse::kAdaptiveOff: return 1;
        // Where the chip lacks this command, only the opcode is consumed and rejected, and the
        // next byte is taken as a new command.
        case mpsse::kClockBits: return highSpeed ? 2 : 1;
        case mpsse::kClockBytes: return highSpeed ? 3 : 1;
        default: return 1;
    }
}

void SimFt2232h::Answer(uint8_t byte) {
    if (answers.size() >= answerFifo) {
        // The real engine would stop here until the host reads; a host that only writes now
        // waits for ever.
        Fault("answer FIFO overrun: more than " + std::to_string(answerFifo) +
              " answer bytes outstanding, the engine stalls");
        stalled = true;
        return;
    }
    // Remains unsent until SendAll stamps it; a full packet's worth is sent without being asked
    // for.
    answers.push_back(AnswerByte{byte, commandPs, kNever});
    if (++unsent >= static_cast<size_t>(kPacketPayload)) SendAll(commandPs);
}

void SimFt2232h::SendAll(uint64_t atPs) {
    // The unsent answers are the tail of the queue: with 10 queued and 3 unsent, entries 7 to 9
    // are stamped.
    for (size_t i = answers.size() - unsent; i < answers.size(); ++i) answers[i].sentPs = atPs;
    unsent = 0;
}

// A signal is asserted only if its enables are driven to their active levels and its data pins are
// outputs at the active level. Pins left as inputs therefore assert nothing.
bool SimFt2232h::LineAsserted(const FtdiSignal& signal) const {
    if (!signal.Present()) return false;
    auto outputs = [this](uint16_t mask) { return (direction & mask) == mask; };
    auto high = [this](uint16_t mask) { return (value & mask) == mask; };
    auto low = [this](uint16_t mask) { return (value & mask) == 0; };
    // The line's driver is on: the board's enables as the layout wires them.
    bool enabled = true;
    // When enable and data share the same pins, the data test below decides alone.
    if (signal.oe != 0 && signal.oe != signal.data) enabled = outputs(signal.oe) && high(signal.oe);
    if (signal.noe != 0) enabled = enabled && outputs(signal.noe) && low(signal.noe);
    if (!enabled) return false;
    // Without a data pin, the enable itself pulls the line.
    if (signal.data == 0) return true;
    return outputs(signal.data) && (signal.activeHigh ? high(signal.data) : low(signal.data));
}

void SimFt2232h::UpdateLines() {
    const bool nowTrst = LineAsserted(layout.trst);
    const bool nowSrst = LineAsserted(layout.srst);
    // Acts on the change only, so repeated pin writes with the line held do not reset the board
    // again.
    if (nowTrst && !trst) {
        ++stats.trstAssertions;
        board->TrstLow(commandPs / kPsPerUs);
    }
    if (nowSrst && !srst) ++stats.srstAssertions;
    trst = nowTrst;
    srst = nowSrst;
}

// Runs one TCK cycle: sets the pins on the chosen edge, samples TDO, gives the board both edges
// and advances the time by one period.
void SimFt2232h::Clock(bool tms, bool tdi, bool sampleNeg, bool writeNeg, uint8_t* tdo) {
    (void)sampleNeg;  // TDO changes on the falling edge only: both edges sample the same bit
    auto setPins = [this, tms, tdi] {
        value = static_cast<uint16_t>((value & ~(mpsse::kPinTms | mpsse::kPinTdi)) | (tms ? mpsse::kPinTms : 0) |
                                      (tdi ? mpsse::kPinTdi : 0));
    };
    // Data written on the falling edge is there before the rising one; data written on the
    // rising edge changes just after the TAP took the old level.
    if (writeNeg) setPins();
    // A pin that is not an output is seen as high by the TAP.
    const int tmsLevel = (direction & mpsse::kPinTms) == 0 || (value & mpsse::kPinTms) != 0 ? 1 : 0;
    const int tdiLevel = (direction & mpsse::kPinTdi) == 0 || (value & mpsse::kPinTdi) != 0 ? 1 : 0;
    // Read before either edge, so this is the bit the board already presents, not the one this
    // cycle's falling edge brings out.
    const uint8_t sampled = loopback ? static_cast<uint8_t>(tdiLevel) : board->TdoLevel();
    // With TCK not driven or TRST held, the board sees no edge, yet the time and the clock count
    // still advance.
    const bool clocked = (direction & mpsse::kPinTck) != 0 && !trst;
    const uint64_t period = PeriodPs();
    if (clocked) board->TckRising(commandPs / kPsPerUs, tmsLevel, tdiLevel);
    if (!writeNeg) setPins();
    if (clocked) board->TckFalling((commandPs + period / 2) / kPsPerUs);
    commandPs += period;
    stats.tckPs += period;
    ++stats.clocks;
    if (tdo != nullptr) *tdo = sampled;
}

void SimFt2232h::Shift(uint8_t op, const uint8_t* data, int count, bool bitMode, bool tms) {
    const bool writeNeg = (op & mpsse::kWriteNeg) != 0;
    const bool readNeg = (op & mpsse::kReadNeg) != 0;
    const bool lsb = (op & mpsse::kLsbFirst) != 0;
    const bool writeTdi = (op & mpsse::kWriteTdi) != 0;
    const bool read = (op & mpsse::kReadTdo) != 0;
    const bool tmsLevel = (value & mpsse::kPinTms) != 0;
    bool tdiLevel = (value & mpsse::kPinTdi) != 0;
    if (tms) {
        // Bits 0..n-1 on TMS, bit 7 held on TDI; read bits come in at the top.
        const uint8_t bits = data[0];
        uint8_t answer = 0;
        for (int i = 0; i < count; ++i) {
            uint8_t tdo = 0;
            Clock(((bits >> i) & 1u) != 0, (bits & 0x80) != 0, readNeg, writeNeg, &tdo);
            // After 3 bits the first one read sits in bit 5 and the last in bit 7.
            answer = static_cast<uint8_t>((answer >> 1) | (tdo << 7));
        }
        if (read) Answer(answer);
        return;
    }
    if (bitMode) {
        const uint8_t bits = writeTdi ? data[0] : 0;
        uint8_t answer = 0;
        for (int i = 0; i < count; ++i) {
            // A read without TDI data holds TDI at its present level.
            const bool bit = writeTdi ? (((lsb ? bits >> i : bits >> (7 - i)) & 1u) != 0) : tdiLevel;
            uint8_t tdo = 0;
            Clock(tmsLevel, bit, readNeg, writeNeg, &tdo);
            // Short LSB-first answers end up at the top of the byte, and MSB-first ones at the
            // bottom.
            answer = lsb ? static_cast<uint8_t>((answer >> 1) | (tdo << 7)) : static_cast<uint8_t>((answer << 1) | tdo);
        }
        if (read) Answer(answer);
        return;
    }
    // Answer can stall the engine in mid-transfer, which ends the shift after that byte.
    for (int b = 0; b < count && !stalled; ++b) {
        const uint8_t byte = writeTdi ? data[b] : 0;
        uint8_t answer = 0;
        for (int i = 0; i < 8; ++i) {
            const bool bit = writeTdi ? (((lsb ? byte >> i : byte >> (7 - i)) & 1u) != 0) : tdiLevel;
            uint8_t tdo = 0;
            Clock(tmsLevel, bit, readNeg, writeNeg, &tdo);
            answer = static_cast<uint8_t>(answer | (tdo << (lsb ? i : 7 - i)));
            tdiLevel = bit;
        }
        if (read) Answer(answer);
    }
}

// Runs one complete command of the queue; Write must have made sure that all its bytes are there.
void SimFt2232h::Execute(size_t at, size_t length, uint64_t arrivalPs) {
    const uint8_t* p = input.data() + at;
    const uint8_t op = p[0];
    // Starts when both the engine is free and the command has arrived.
    commandPs = std::max(enginePs, arrivalPs);
    // The end index is one past the last byte, as ConsumedAt expects.
    started.push_back(Started{inputBase + at + length, commandPs});
    stats.bytesIn += length;
    const bool highSpeed = kind != SimFtdiChipKind::Ft2232d;
    if (op < 0x80 || op == mpsse::kSetLow || op == mpsse::kSetHigh || op == mpsse::kDivisor) configured = true;
    auto bad = [this, op] {
        ++stats.badCommands;
        // Before the set-up a host may probe the engine with commands it may not know.
        if (configured && op != 0xAA && op != 0xAB) {
            char text[48];
            std::snprintf(text, sizeof text, "unknown command 0x%02X", op);
            Fault(text);
        }
        // The host gets the bad-command code followed by the opcode, sent at once, so it can
        // regain its place in the stream.
        Answer(mpsse::kBadCommand);
        Answer(op);
        SendAll(commandPs);
    };
    if (op < 0x80) {
        const bool tms = (op & mpsse::kWriteTms) != 0;
        const bool bitMode = (op & mpsse::kBitMode) != 0;
        const bool writeTdi = (op & mpsse::kWriteTdi) != 0;
        const bool valid = tms ? (bitMode && !writeTdi && (op & mpsse::kLsbFirst) != 0)
                               : (writeTdi || (op & mpsse::kReadTdo) != 0);
        if (!valid) {
            bad();
        } else if (tms) {
            int count = p[1] + 1;
            if (count > mpsse::kMaxTmsBits) Fault("TMS command of " + std::to_string(count) + " bits");
            // Bit 7 of the data byte is the TDI level, which leaves at most 7 bits for TMS.
            if (count > 7) count = 7;
            Shift(op, p + 2, count, true, true);
        } else if (bitMode) {
            // Only the low three bits count: a field of 9 records a fault and shifts 2 bits.
            const int count = (p[1] & 7) + 1;
            if (p[1] > 7) Fault("bit shift of " + std::to_string(p[1] + 1) + " bits");
            Shift(op, writeTdi ? p + 2 : nullptr, count, true, false);
        } else {
            const int count = (p[1] | p[2] << 8) + 1;
            Shift(op, writeTdi ? p + 3 : nullptr, count, false, false);
        }
        enginePs = commandPs;
        return;
    }
    switch (op) {
        case mpsse::kSetLow:
            value = static_cast<uint16_t>((value & 0xFF00) | p[1]);
            direction = static_cast<uint16_t>((direction & 0xFF00) | p[2]);
            // Called after both value and direction are stored, so that no half-changed state can
            // look like a reset.
            UpdateLines();
            break;
        case mpsse::kSetHigh:
            value = static_cast<uint16_t>((value & 0x00FF) | p[1] << 8);
            direction = static_cast<uint16_t>((direction & 0x00FF) | p[2] << 8);
            UpdateLines();
            break;
        case mpsse::kReadLow: {
            // Inputs read high (pull-ups), TDO as the TAP drives it.
            uint8_t pins = static_cast<uint8_t>((value & direction) | (~direction & 0xFF));
            if ((direction & mpsse::kPinTdo) == 0)
                pins = static_cast<uint8_t>((pins & ~mpsse::kPinTdo) | (board->TdoLevel() ? mpsse::kPinTdo : 0));
            Answer(pins);
            break;
        }
        case mpsse::kReadHigh:
            // Input pins read as ones: direction 0x0F and value 0x05 in the high byte give 0xF5.
            Answer(static_cast<uint8_t>(((value & direction) | ~direction) >> 8));
            break;
        case mpsse::kLoopbackOn: loopback = true; break;
        case mpsse::kLoopbackOff: loopback = false; break;
        case mpsse::kDivisor: divisor = static_cast<uint16_t>(p[1] | p[2] << 8); break;
        case mpsse::kSendImmediate:
            ++stats.sendImmediates;
            SendAll(commandPs);
            break;
        case mpsse::kDivBy5Off:
        case mpsse::kDivBy5On:
        case mpsse::kThreePhaseOn:
        case mpsse::kThreePhaseOff:
        case mpsse::kAdaptiveOn:
        case mpsse::kAdaptiveOff:
            if (!highSpeed) {
                bad();
            } else if (op == mpsse::kDivBy5Off || op == mpsse::kDivBy5On) {
                divideBy5 = op == mpsse::kDivBy5On;
            } else if (op == mpsse::kThreePhaseOn || op == mpsse::kThreePhaseOff) {
                threePhase = op == mpsse::kThreePhaseOn;
            } else if (op == mpsse::kAdaptiveOn) {
                Fault("adaptive clocking: the board has no RTCK");
            }
            break;
        case mpsse::kClockBits:
        case mpsse::kClockBytes: {
            if (!highSpeed) {
                bad();
                break;
            }
            // Both counts are stored less one, and the byte form counts in eights: a field of 0
            // gives 8 clocks, 1 gives 16.
            const uint64_t clocks = op == mpsse::kClockBits ? uint64_t{p[1]} + 1
                                                            : ((uint64_t{p[1]} | uint64_t{p[2]} << 8) + 1) * 8;
            const bool tmsLevel = (value & mpsse::kPinTms) != 0;
            const bool tdiLevel = (value & mpsse::kPinTdi) != 0;
            // TMS and TDI keep their levels and TDO is discarded.
            for (uint64_t i = 0; i < clocks; ++i) Clock(tmsLevel, tdiLevel, false, true, nullptr);
            break;
        }
        default: bad(); break;
    }
    // The next command cannot start before this one's clocks are done.
    enginePs = commandPs;
}
