/*
 * Answers CMSIS-DAP command packets in memory and works out when each answer would reach the host.
 * Take executes a packet at once and queues the answer with its ready time; Answer later hands
 * over the oldest one and moves the host's clock. Two picosecond clocks carry this: hostPs
 * advances with sleeps and waits, probePs with commands and TCK cycles, and neither follows real
 * time. Execute dispatches to Info, Pins and Sequences, and Sequences clocks the board only after
 * a DAP_Connect that selected JTAG.
 */
#include "sim/SimDapProbe.h"

#include <algorithm>
#include <cstdio>

#include "cable/DapCommand.h"

namespace {
constexpr uint64_t kPsPerUs = 1'000'000;
constexpr uint64_t kCommandPs = 1'000'000;  // the firmware's time to take a command
// Once the list is full, later faults are dropped and the earliest ones stay.
constexpr size_t kMaxFaults = 100;

// Little-endian. Each byte is widened first, because shifting a promoted int by 24 could reach its
// sign bit. Bytes 40 42 0F 00 give 1,000,000.
uint32_t Le32(const uint8_t* bytes) {
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}
}  // namespace

SimDapProbe::SimDapProbe(SimBoard* simBoard, const SimDapOptions& dapOptions) : board(simBoard), options(dapOptions) {}

void SimDapProbe::Fault(const std::string& text) {
    if (faults.size() >= kMaxFaults) return;
    char head[48];
    std::snprintf(head, sizeof head, "fault at %llu us: dap ", static_cast<unsigned long long>(probePs / kPsPerUs));
    faults.push_back(head + text);
}

// Moves only the host's clock. Queued answers keep their ready times, so after a long enough sleep
// the next Answer costs no wait.
void SimDapProbe::Sleep(uint64_t us) {
    hostPs += us * kPsPerUs;
    if (us >= 1000) stats.pausePs += us * kPsPerUs;
}

void SimDapProbe::Take(const uint8_t* data, size_t size) {
    ++stats.packets;
    stats.bytesOut += size;
    // Breaking either limit is only noted; the packet still runs and is answered. With a count of
    // 8, the ninth packet faults if none of the eight answers was fetched.
    if (answers.size() >= options.packetCount)
        Fault("packet " + std::to_string(stats.packets) + " while " + std::to_string(answers.size()) +
              " answers wait (packet count " + std::to_string(options.packetCount) + ")");
    if (size > options.packetSize)
        Fault("packet of " + std::to_string(size) + " bytes (packet size " + std::to_string(options.packetSize) + ")");
    // Work starts when the packet has arrived and earlier work is done, whichever is later. On v2
    // a packet sent at 0 arrives at 125 us and is taken by 126; 64 cycles at 1 MHz make its answer
    // ready at 190, and it reaches the host at 315.
    probePs = std::max(probePs, hostPs + FramePs()) + kCommandPs;
    Queued queued;
    Execute(data, size, queued.bytes);
    // Read after Execute, because sequences push probePs on.
    queued.readyPs = probePs;
    answers.push_back(std::move(queued));
    stats.maxInFlight = std::max<uint64_t>(stats.maxInFlight, answers.size());
}

bool SimDapProbe::Answer(std::vector<uint8_t>& answer) {
    if (answers.empty()) return false;
    const uint64_t arrives = answers.front().readyPs + FramePs();
    // An answer that arrived while the host slept costs nothing more and is no round trip;
    // otherwise the host's clock jumps to the arrival.
    if (arrives > hostPs) {
        ++stats.roundTrips;
        hostPs = arrives;
    }
    answer = std::move(answers.front().bytes);
    answers.pop_front();
    stats.bytesIn += answer.size();
    return true;
}

void SimDapProbe::Info(uint8_t id, std::vector<uint8_t>& out) const {
    // The length byte counts the closing zero: "BSRDAP01" goes out as 9, its eight characters and
    // 0.
    auto text = [&out](const std::string& value) {
        out.push_back(static_cast<uint8_t>(value.size() + 1));
        out.insert(out.end(), value.begin(), value.end());
        out.push_back(0);
    };
    switch (id) {
        case 0x01: text("bsrflash"); break;
        case dap::kInfoProduct: text("CMSIS-DAP (emulated)"); break;
        case dap::kInfoSerial: text(options.serial); break;
        case 0x04: text(options.version == 1 ? "1.3.0" : "2.1.0"); break;
        case dap::kInfoCapabilities:
            out.push_back(1);
            out.push_back(static_cast<uint8_t>(dap::kCapabilitySwd | (options.noJtag ? 0 : dap::kCapabilityJtag)));
            break;
        case dap::kInfoPacketCount:
            out.push_back(1);
            out.push_back(static_cast<uint8_t>(options.packetCount));
            break;
        case dap::kInfoPacketSize:
            // Low byte first: 512 goes out as 00 02.
            out.push_back(2);
            out.push_back(static_cast<uint8_t>(options.packetSize));
            out.push_back(static_cast<uint8_t>(options.packetSize >> 8));
            break;
        default: out.push_back(0); break;
    }
}

void SimDapProbe::Execute(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    if (size == 0) {
        Fault("empty packet");
        out.push_back(dap::kInvalid);
        return;
    }
    const uint8_t command = data[0];
    // Must run before the command's bytes are indexed; true means the packet is too short and the
    // command must not act.
    auto cutOff = [&](size_t need) {
        if (size >= need) return false;
        Fault("command " + std::to_string(command) + " cut off (" + std::to_string(size) + " of " +
              std::to_string(need) + " bytes)");
        return true;
    };
    // An injected failure takes the form the answer allows: disconnect, clock and sequence carry a
    // status byte and report kError, while the others leave the switch and get the lone kInvalid.
    // The default of -1 matches no command byte.
    const bool injected = options.errorOn == command;
    switch (command) {
        case dap::kInfo:
            if (injected || cutOff(2)) break;
            out.push_back(command);
            Info(data[1], out);
            return;
        case dap::kConnect: {
            if (injected || cutOff(2)) break;
            const uint8_t port = data[1];
            // Port 0 leaves the choice to the probe, which takes JTAG unless noJtag is set. A
            // request for port 1 is granted in the answer but leaves connected false, so Sequences
            // keeps refusing.
            const bool jtag = !options.noJtag && (port == 0 || port == dap::kPortJtag);
            connected = jtag;
            out.assign({command, static_cast<uint8_t>(jtag ? dap::kPortJtag : port == 1 ? 1 : 0)});
            return;
        }
        case dap::kDisconnect:
            connected = false;
            out.assign({command, injected ? dap::kError : dap::kOk});
            return;
        case dap::kSwjPins: {
            if (injected || cutOff(7)) break;
            Pins(data[1], data[2]);
            // Composed after Pins has acted, so the answer shows the new levels.
            const uint8_t levels = static_cast<uint8_t>((trstLow ? 0 : dap::kPinNtrst) | (resetLow ? 0 : dap::kPinNreset) |
                                                        (board->TdoLevel() ? dap::kPinTdo : 0));
            out.assign({command, levels});
            return;
        }
        case dap::kSwjClock: {
            if (cutOff(5)) {
                out.assign({command, dap::kError});
                return;
            }
            const uint32_t hz = Le32(data + 1);
            // A refused clock leaves the old one in force. Sequences divides by clockHz, so it
            // must not become 0.
            if (hz != 0 && !injected) clockHz = hz;
            out.assign({command, (hz == 0 || injected) ? dap::kError : dap::kOk});
            return;
        }
        case dap::kJtagSequence:
            if (injected) {
                out.assign({command, dap::kError});
                return;
            }
            Sequences(data, size, out);
            return;
        default: break;
    }
    out.assign(1, dap::kInvalid);
}

// Builds the answer as command, status and captured bits, each capturing sequence starting on a
// new byte. An error part-way changes only the status: earlier sequences have already clocked the
// board, and their captured bytes stay in the answer.
bool SimDapProbe::Sequences(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    out.assign({dap::kJtagSequence, dap::kOk});
    if (!connected) {
        Fault("DAP_JTAG_Sequence before DAP_Connect JTAG");
        out[1] = dap::kError;
        return false;
    }
    if (size < 2) {
        Fault("DAP_JTAG_Sequence without its count");
        out[1] = dap::kError;
        return false;
    }
    // Picoseconds per cycle, rounded to the nearest: 3 MHz gives 333,333.
    const uint64_t period = (1'000'000'000'000ull + clockHz / 2) / clockHz;
    size_t at = 2;
    for (unsigned n = 0; n < data[1]; ++n) {
        if (at >= size) {
            Fault("DAP_JTAG_Sequence cut off before sequence " + std::to_string(n));
            out[1] = dap::kError;
            return false;
        }
        const uint8_t info = data[at++];
        // Six bits cannot hold 64, so 0 stands for it. TDI bits come eight to a byte, lowest
        // first: 9 cycles take 2 bytes.
        const unsigned cycles = (info & 0x3F) == 0 ? 64 : (info & 0x3F);
        const size_t bytes = (cycles + 7) / 8;
        if (at + bytes > size) {
            Fault("DAP_JTAG_Sequence cut off in sequence " + std::to_string(n));
            out[1] = dap::kError;
            return false;
        }
        const int tms = (info & dap::kSequenceTms) != 0 ? 1 : 0;
        const bool capture = (info & dap::kSequenceCapture) != 0;
        const size_t first = out.size();
        if (capture) out.resize(out.size() + bytes, 0);
        for (unsigned i = 0; i < cycles; ++i) {
            const int tdi = (data[at + i / 8] >> (i % 8)) & 1;
            const uint8_t sampled = board->TdoLevel();
            // With nTRST held low the board sees no edges, but time and the clock counts still
            // advance.
            if (!trstLow) {
                board->TckRising(probePs / kPsPerUs, tms, tdi);
                board->TckFalling((probePs + period / 2) / kPsPerUs);
            }
            if (capture && sampled) out[first + i / 8] = static_cast<uint8_t>(out[first + i / 8] | (1u << (i % 8)));
            probePs += period;
        }
        stats.clocks += cycles;
        stats.tckPs += cycles * period;
        ++stats.sequences;
        at += bytes;
    }
    // Noted after the sequences have run; the status stays kOk.
    if (at != size) Fault("DAP_JTAG_Sequence with " + std::to_string(size - at) + " bytes after its sequences");
    return true;
}

// Changes just the pins chosen in `select`; a clear bit in `value` pulls the pin low. Only a
// change from high to low counts, so pulling nTRST low twice running is one pulse and one TrstLow
// on the board. nRESET is tracked and counted without reaching the board.
void SimDapProbe::Pins(uint8_t value, uint8_t select) {
    if ((select & dap::kPinNtrst) != 0) {
        const bool low = (value & dap::kPinNtrst) == 0;
        if (low && !trstLow) {
            ++stats.trstPulses;
            board->TrstLow(probePs / kPsPerUs);
        }
        trstLow = low;
    }
    if ((select & dap::kPinNreset) != 0) {
        const bool low = (value & dap::kPinNreset) == 0;
        if (low && !resetLow) ++stats.resets;
        resetLow = low;
    }
}
