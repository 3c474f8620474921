/*
 * Turns the queued JTAG cycles into packets for a debug probe and puts the TDO bits of its answers
 * back into the queue. Open picks one probe and runs SetUp; after that Transfer does the work:
 * Send lets BuildPacket cut the queue into packets, and ReadAnswer matches each answer to the
 * oldest entry of inFlight. Everything outside that stream, such as pins, clock and disconnect,
 * goes through Command, which drains the stream first so that no answer is taken for another's.
 * Errors are recorded with Fail, and the loops and Open look at Usable() or failed afterwards.
 */
#include "cable/DapCable.h"

#include <algorithm>
#include <cstdio>

#include "cable/DapCommand.h"
#include "platform/UsbDapTransport.h"

namespace {

// The digits are a minimum: 0x1a with 4 digits gives "001a", while a longer value keeps all of its
// digits.
std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

std::string Shown(const DapProbeInfo& probe) {
    std::string text = Hex(probe.vid, 4) + ":" + Hex(probe.pid, 4);
    text += probe.serial.empty() ? " (no serial)" : " serial " + probe.serial;
    if (!probe.product.empty()) text += " \"" + probe.product + "\"";
    return text;
}

}  // namespace

DapCable::DapCable(UsbProbeSettings probeSettings, std::unique_ptr<DapTransport> dapTransport)
    : QueuedProbeCable("CMSIS-DAP", std::move(probeSettings)), transport(std::move(dapTransport)) {}

// Close has to run here and not in a base destructor, because it needs the transport and this
// class's Transfer, both gone by then.
DapCable::~DapCable() { Close(); }

std::string DapCable::ProbeName() const {
    std::string name = "CMSIS-DAP probe " + Hex(probe.vid, 4) + ":" + Hex(probe.pid, 4);
    if (!probe.serial.empty()) name += " serial " + probe.serial;
    return name;
}

// Opening an open cable does nothing and succeeds. The reason must come in empty, since any text
// left in it after SetUp counts as a failure and closes the cable again.
int DapCable::Open(std::string& reason) {
    if (opened) return 0;
    failed = false;
    failure.clear();
    if (transport == nullptr) {
        reason = UsbDapMissingReason();
        return 1;
    }
    if (OpenProbe(reason) != 0) {
        Close();
        return 1;
    }
    opened = true;
    opening = true;
    // A non-negative openResetValue is applied once the probe is set up and its pins can be
    // driven, then cleared so that a later Open does not repeat it. ResetControl has no result
    // checked here; its failure shows in the failed flag tested below.
    if (SetUp(reason) == 0 && openResetValue >= 0) ResetControl(openResetValue, true);
    openResetValue = -1;
    opening = false;
    if (failed || !reason.empty()) {
        if (reason.empty()) reason = failure;
        Close();
        return 1;
    }
    return 0;
}

// The transport narrows the list by vid and pid; the serial is compared here, and an empty one
// matches every probe. Exactly one match must remain, so two probes without a configured serial
// are refused, not chosen between.
int DapCable::OpenProbe(std::string& reason) {
    std::vector<DapProbeInfo> probes;
    if (transport->List(settings.vid, settings.pid, probes) < 0) {
        reason = "cannot list the CMSIS-DAP probes (" + transport->ErrorString() + ")";
        return 1;
    }
    std::string connected;
    for (const DapProbeInfo& one : probes) connected += (connected.empty() ? "" : ", ") + Shown(one);
    const std::string wanted = "CMSIS-DAP probe" +
                               ((settings.vid != 0 || settings.pid != 0)
                                    ? " " + Hex(settings.vid, 4) + ":" + Hex(settings.pid, 4)
                                    : std::string()) +
                               (settings.serial.empty() ? "" : " serial " + settings.serial);
    // Holds indexes into the list just read, because the transport opens a probe by its place in
    // that list.
    std::vector<size_t> matching;
    for (size_t i = 0; i < probes.size(); ++i)
        if (settings.serial.empty() || probes[i].serial == settings.serial) matching.push_back(i);
    if (matching.empty()) {
        reason = "no " + wanted + " found (" +
                 (probes.empty() ? std::string("no CMSIS-DAP probe is connected") : "connected: " + connected) +
                 ")" + SeeingHint();
        return 1;
    }
    if (matching.size() > 1) {
        reason = "several CMSIS-DAP probes are connected (" + connected + "); pick one with Cable Serial";
        return 1;
    }
    // Set before opening, as ProbeName() in the error texts below reads it.
    probe = probes[matching.front()];
    const int result = transport->Open(matching.front());
    if (result < 0) {
        const std::string error = transport->ErrorString();
        // A probe listed as not accessible is reported as a permission problem whatever error code
        // the open returned.
        if (result == DapTransport::kNoAccess || !probe.accessible)
            reason = NoPermission(ProbeName(), probe.node);
        else if (result == DapTransport::kBusy)
            reason = "the " + ProbeName() + " is busy: another program holds it (" + error + ")";
        else
            reason = "cannot open the " + ProbeName() + " (" + error + ")";
        return 1;
    }
    deviceOpen = true;
    return 0;
}

// The order matters: capabilities come first so a probe without JTAG is turned away early, then
// the packet limits, then connect, clock and pins. Until the probe has told its packet size, both
// sides work with the smallest one, also when the cable is reopened.
int DapCable::SetUp(std::string& reason) {
    transport->SetPacketSize(kMinPacket);
    packetSize = kMinPacket;
    std::vector<uint8_t> info;
    // DAP_Info answers: the id's length, then its bytes.
    auto ask = [&](uint8_t id, size_t length, const char* what) {
        // No status check here, because byte 1 of this answer is a length. Command has already
        // made sure that two bytes exist, so info[1] can be read.
        if (Command({dap::kInfo, id}, 2, "DAP_Info", false, info) != 0) return false;
        if (info[1] < length || info.size() < 2 + size_t{info[1]}) {
            Fail("the " + ProbeName() + " answered DAP_Info " + what + " with a short packet (" +
                 std::to_string(info.size()) + " bytes, length " + std::to_string(info[1]) + ")");
            return false;
        }
        return true;
    };
    // The comma expression copies the text recorded by Fail into reason and returns 1.
    if (!ask(dap::kInfoCapabilities, 1, "capabilities")) return reason = failure, 1;
    if ((info[2] & dap::kCapabilityJtag) == 0) {
        reason = "the " + ProbeName() + " has no JTAG" +
                 ((info[2] & dap::kCapabilitySwd) != 0 ? " (it offers SWD only)" : "");
        return 1;
    }
    if (!ask(dap::kInfoPacketSize, 2, "packet size")) return reason = failure, 1;
    // Low byte first: 0x40 then 0x02 is 0x0240, 576 bytes.
    const size_t size = static_cast<size_t>(info[2]) | static_cast<size_t>(info[3]) << 8;
    if (size < kMinPacket) {
        reason = "the " + ProbeName() + " tells a packet size of " + std::to_string(size) + " bytes (less than " +
                 std::to_string(kMinPacket) + ")";
        return 1;
    }
    packetSize = std::min(size, kMaxPacket);
    transport->SetPacketSize(packetSize);
    if (!ask(dap::kInfoPacketCount, 1, "packet count")) return reason = failure, 1;
    // A told 0 becomes 1 and 200 becomes 64. With 0 the wait in BuildPacket would never end, since
    // inFlight.size() >= 0 always holds.
    packetCount = std::clamp<int>(info[2], 1, kMaxInFlight);

    std::vector<uint8_t> answer;
    // Byte 1 of the answer is the port that was connected, not a status, so it is compared below.
    if (Command({dap::kConnect, dap::kPortJtag}, 2, "DAP_Connect", false, answer) != 0) return reason = failure, 1;
    if (answer[1] != dap::kPortJtag) {
        reason = "the " + ProbeName() + " refused to connect JTAG (DAP_Connect answered " + Hex(answer[1], 2) + ")";
        return 1;
    }
    // From here on Close owes the probe a disconnect.
    connected = true;
    const uint32_t hz = settings.frequencyHz;
    // The frequency goes out low byte first: 1000000 Hz is 0x000F4240, sent as 40 42 0f 00.
    if (Command({dap::kSwjClock, static_cast<uint8_t>(hz), static_cast<uint8_t>(hz >> 8),
                 static_cast<uint8_t>(hz >> 16), static_cast<uint8_t>(hz >> 24)},
                2, "DAP_SWJ_Clock", true, answer) != 0)
        return reason = failure, 1;
    // TRST and the board reset released (high) where they are used.
    const uint8_t select = static_cast<uint8_t>((settings.useTrst ? dap::kPinNtrst : 0) |
                                                (settings.useSrst ? dap::kPinNreset : 0));
    if (select != 0) Pins(select, select);
    if (failed) return reason = failure, 1;
    return 0;
}

// Sizes the buffer for a full packet, then cuts it to what arrived. A return of 0 means at least
// one byte, so callers may look at the first byte without a test; silence and a read error both
// fail the cable.
int DapCable::ReadPacket(std::vector<uint8_t>& packet) {
    packet.resize(std::max(packetSize, kMinPacket));
    const int got = transport->Read(packet.data(), packet.size(), kAnswerTimeoutMs);
    ++stats.roundTrips;
    if (got < 0) {
        Fail("the " + ProbeName() + " is gone (" + transport->ErrorString() + ")");
        return -1;
    }
    if (got == 0) {
        Fail("the " + ProbeName() + " stopped answering (nothing within " + std::to_string(kAnswerTimeoutMs / 1000) +
             " s)");
        return -1;
    }
    packet.resize(std::min(static_cast<size_t>(got), packet.size()));
    stats.bytesIn += packet.size();
    return 0;
}

// The answer length must be at least 2 when the status byte is to be checked, as the length test
// is what makes reply[1] readable.
int DapCable::Command(const std::vector<uint8_t>& command, size_t answerLength, const char* name, bool statusByte,
                      std::vector<uint8_t>& reply) {
    Transfer(true);
    if (!Usable()) return 1;
    const int written = transport->Write(command.data(), command.size());
    ++stats.transfers;
    stats.bytesOut += command.size();
    if (written < 0) {
        Fail("the " + ProbeName() + " is gone (" + transport->ErrorString() + ")");
        return 1;
    }
    if (ReadPacket(reply) != 0) return 1;
    if (reply[0] != command[0]) {
        Fail("the " + ProbeName() + " answered " + name + " with " + Hex(reply[0], 2) +
             (reply[0] == dap::kInvalid ? " (it does not know the command)" : " (not the command's echo)"));
        return 1;
    }
    if (reply.size() < answerLength) {
        Fail("the " + ProbeName() + " answered " + name + " with a short packet (" + std::to_string(reply.size()) +
             " of " + std::to_string(answerLength) + " bytes)");
        return 1;
    }
    if (statusByte && reply[1] != dap::kOk) {
        Fail("the " + ProbeName() + " answered " + name + " with an error (" + Hex(reply[1], 2) + ")");
        return 1;
    }
    return 0;
}

void DapCable::Close() {
    // After a failure nothing more is sent and only the state is cleared and the device closed. If
    // Open gave up before JTAG was connected, the disconnect is skipped too. A second call finds
    // the flags down and leaves the transport alone.
    if (opened && !failed) {
        Flush();
        if (connected && !failed) {
            // The session's end; a failure here no longer changes the command's outcome.
            opening = true;
            std::vector<uint8_t> reply;
            Command({dap::kDisconnect}, 2, "DAP_Disconnect", true, reply);
            opening = false;
        }
    }
    connected = false;
    opened = false;
    inFlight.clear();
    queue.Abandon();
    if (deviceOpen) {
        transport->Close();
        deviceOpen = false;
    }
}

int64_t DapCable::ClocksForUs(int64_t us) const {
    if (us <= 0) return 0;
    // Rounds up so the wait is never shorter than asked: 1 us at 1500000 Hz is 1.5 clocks and
    // gives 2.
    return (us * static_cast<int64_t>(settings.frequencyHz) + 999999) / 1000000;
}

void DapCable::Send(bool all) {
    while (Usable() && BuildPacket(all)) {}
}

// Returns true when a packet was sent and more may follow, false when too little is queued or the
// cable failed.
bool DapCable::BuildPacket(bool all) {
    // A packet carries at most about 7 cycles per byte: with 8 per byte queued it fills.
    if (queue.Size() == 0 || (!all && queue.Size() < 8 * packetSize)) return false;
    Packet packet;
    request.assign({dap::kJtagSequence, 0});
    size_t answerBytes = 0;
    uint64_t at = queue.Head();
    // The sequence count travels in one byte, hence the limit of 255.
    while (at < queue.End() && packet.sequences.size() < 255) {
        const bool tms = queue.Tms(at);
        const bool capture = queue.Wanted(at);
        uint32_t cycles = 1;
        // Extends the run while TMS and the capture wish stay the same, since one info byte covers
        // the whole sequence. A run of 100 equal cycles becomes 64 and 36.
        while (cycles < dap::kSequenceMaxCycles && at + cycles < queue.End() && queue.Tms(at + cycles) == tms &&
               queue.Wanted(at + cycles) == capture)
            ++cycles;
        const size_t bytes = (cycles + 7) / 8;
        if (request.size() + 1 + bytes > packetSize || 2 + answerBytes + (capture ? bytes : 0) > packetSize) break;
        // Ten captured cycles with TMS high give 0x0a | 0x40 | 0x80 = 0xca, followed by two TDI
        // bytes; the earliest cycle is bit 0 of the first.
        request.push_back(static_cast<uint8_t>((cycles == 64 ? 0 : cycles) | (tms ? dap::kSequenceTms : 0) |
                                               (capture ? dap::kSequenceCapture : 0)));
        for (size_t byte = 0; byte < bytes; ++byte) {
            uint8_t value = 0;
            for (uint32_t bit = 0; bit < 8 && byte * 8 + bit < cycles; ++bit)
                if (queue.Tdi(at + byte * 8 + bit)) value = static_cast<uint8_t>(value | (1u << bit));
            request.push_back(value);
        }
        // Keeps the absolute cycle number, so the TDO finds its place although the cycles are
        // skipped in the queue before the answer is read.
        packet.sequences.push_back({at, cycles, capture});
        if (capture) answerBytes += bytes;
        at += cycles;
    }
    request[1] = static_cast<uint8_t>(packet.sequences.size());
    packet.answerBytes = 2 + answerBytes;
    stats.cycles += at - queue.Head();
    queue.Skip(at - queue.Head());
    // The probe takes at most its packet count before it must be read.
    while (Usable() && static_cast<int>(inFlight.size()) >= packetCount) ReadAnswer();
    if (!Usable()) return false;
    const int written = transport->Write(request.data(), request.size());
    ++stats.transfers;
    stats.bytesOut += request.size();
    if (written < 0) {
        Fail("the " + ProbeName() + " is gone (" + transport->ErrorString() + ")");
        return false;
    }
    inFlight.push_back(std::move(packet));
    return true;
}

void DapCable::ReadAnswer() {
    if (inFlight.empty() || ReadPacket(answer) != 0) return;
    // A reference into the deque, so the packet may be popped only after its sequences are
    // delivered.
    const Packet& packet = inFlight.front();
    if (answer[0] != dap::kJtagSequence) {
        Fail("the " + ProbeName() + " answered DAP_JTAG_Sequence with " + Hex(answer[0], 2) +
             (answer[0] == dap::kInvalid ? " (it does not know the command)" : " (not the command's echo)"));
        return;
    }
    if (answer.size() < 2 || answer[1] != dap::kOk) {
        Fail("the " + ProbeName() + " answered DAP_JTAG_Sequence with an error (" +
             (answer.size() < 2 ? std::string("no status") : Hex(answer[1], 2)) + ")");
        return;
    }
    if (answer.size() < packet.answerBytes) {
        Fail("the " + ProbeName() + " answered DAP_JTAG_Sequence with a short packet (" +
             std::to_string(answer.size()) + " of " + std::to_string(packet.answerBytes) + " bytes)");
        return;
    }
    size_t offset = 2;
    for (const Sequence& sequence : packet.sequences) {
        if (!sequence.capture) continue;
        queue.Deliver(sequence.first, sequence.cycles, answer.data() + offset);
        // Only captured sequences take room in the answer, each in whole bytes: 10 cycles use 2.
        offset += (sequence.cycles + 7) / 8;
    }
    inFlight.pop_front();
}

void DapCable::Pins(uint8_t value, uint8_t select) {
    std::vector<uint8_t> reply;
    // The four zeros are the wait time, so the probe does not wait for the pins to settle. Byte 1
    // of the answer holds pin levels, so it is not checked as a status.
    Command({dap::kSwjPins, value, select, 0, 0, 0, 0}, 2, "DAP_SWJ_Pins", false, reply);
}

// Without `all`, answers may stay in flight; with it, the queue is sent down to the last partial
// packet and every answer is read.
void DapCable::Transfer(bool all) {
    Send(all);
    if (all)
        while (Usable() && !inFlight.empty()) ReadAnswer();
}

// The line is active low, so asserting writes 0; the select mask leaves the other pins as they
// are.
void DapCable::DriveTrst(bool asserted) { Pins(asserted ? 0 : dap::kPinNtrst, dap::kPinNtrst); }

void DapCable::DriveReset(bool asserted) { Pins(asserted ? 0 : dap::kPinNreset, dap::kPinNreset); }

void DapCable::SleepUs(uint64_t us) {
    if (transport != nullptr) transport->SleepUs(us);
}

// An open device implies a transport, so no null test is needed; with none open there is nothing
// to save and the call succeeds.
int DapCable::Persist(std::string& reason) { return deviceOpen ? transport->Persist(reason) : 0; }
