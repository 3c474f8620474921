/*
 * Turns JTAG clocking into an ordered series of port writes and status reads. Single clocks, TMS
 * walks and unbatched shifts go through Step; a back end that queues reads gets a whole shift as
 * one batch with the same accesses. Captured status bytes wait in the pending list until Flush or
 * DeliverOldest syncs the back end and Deliver packs them, so a caller's tdo buffer must stay
 * alive until then. Clocking does nothing until Open has succeeded.
 */
#include "cable/BitBangCable.h"

#include <algorithm>
#include <utility>

#include "platform/CablePortAddress.h"
#include "platform/Pause.h"

namespace {
// All bits set except bit 2, the TRST line: 0xFF - 0x04 = 0xFB.
constexpr uint8_t kReleased = 0xFB;
constexpr uint16_t kDataPort = kCablePortBase + kPortDataOffset;
constexpr uint16_t kStatusPort = kCablePortBase + kPortStatusOffset;

// TRST is set in every value so that clocking never resets the TAP, and TCK is left low for Step
// to add. TDI 1 with TMS 0 gives 0x40 | 0x04 = 0x44.
uint8_t StepValue(int tdi, int tms) {
    uint8_t v = kTrst;
    if (tdi != 0) v |= kTdi;
    if (tms != 0) v |= kTms;
    return v;
}
}  // namespace

BitBangCable::BitBangCable(std::unique_ptr<PortIo> backEnd) : io(std::move(backEnd)) {}

BitBangCable::~BitBangCable() { Close(); }

void BitBangCable::SetPortIo(std::unique_ptr<PortIo> newIo) {
    // Must come before the swap: the pause port may still point at the old back end.
    Close();
    io = std::move(newIo);
}

int BitBangCable::Open(std::string& reason) {
    if (open) Close();
    if (io == nullptr) {
        reason = "no back end for this driver";
        return 1;
    }
    if (io->Open(reason) != 0) {
        // Our own Close would return early here because open is still false, so the back end is
        // closed directly.
        io->Close();
        if (reason.empty()) reason = "the port back end refused";
        return 1;
    }
    SetPausePort(io.get());
    open = true;
    return 0;
}

void BitBangCable::Close() {
    if (io == nullptr || !open) return;
    // Withdrawn only if it is still ours; another cable may have set its own port since.
    if (GetPausePort() == io.get()) SetPausePort(nullptr);
    io->Close();
    open = false;
    // Captures not yet delivered are dropped and their targets stay unwritten.
    pendingHead = pendingUsed = 0;
}

void BitBangCable::Step(int tdi, int tms, bool finishLow, bool sample, uint8_t* target) {
    const uint8_t v = StepValue(tdi, tms);
    io->Write(kDataPort, v);
    if (sample) io->ReadLater(kStatusPort, target);
    // TDI and TMS are already set when TCK rises. Without finishLow the clock stays high until the
    // first write of the next step.
    io->Write(kDataPort, v | kTck);
    if (finishLow) io->Write(kDataPort, v);
}

int BitBangCable::ClockTap(int tdi, int tms, int finishLow, int sampleTdo) {
    if (!open) return 0;
    uint8_t status = 0;
    Step(tdi, tms, finishLow != 0, sampleTdo != 0, &status);
    if (sampleTdo == 0) return 0;
    // The queued read points at the local status byte, so it has to land before this returns.
    io->Sync();
    return status & kPortStatusTdo;
}

void BitBangCable::ClockTms(uint32_t tmsBits, int count, bool tdi) {
    if (!open) return;
    // tmsBits holds 32 steps; shifting it by 32 or more would be undefined.
    if (count > 32) count = 32;
    // TDO is sampled as the tool always did, but the value is dropped, so a queuing back end
    // needs no round trip for it.
    for (int i = 0; i < count; ++i) Step(tdi ? 1 : 0, static_cast<int>((tmsBits >> i) & 1u), true, true, nullptr);
}

void BitBangCable::Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) {
    if (!open || count <= 0) return;
    uint8_t* levels = nullptr;
    Pending* queued = nullptr;
    if (tdo != nullptr) {
        // Growing the list moves the entries but not their heap buffers, so level pointers already
        // queued stay valid.
        if (pendingUsed == pending.size()) pending.emplace_back();
        queued = &pending[pendingUsed++];
        queued->levels.assign(static_cast<size_t>(count), 0);
        queued->tdo = tdo;
        queued->count = count;
        levels = queued->levels.data();
    }
    if (io->QueuesReads()) {
        ShiftBatched(count, tdi, levels, exitOnLast);
        // Taken after the last read is queued, so waiting for this mark covers the whole scan.
        if (queued != nullptr) queued->readMark = io->ReadsQueued();
    } else {
        for (int i = 0; i < count; ++i) {
            const bool last = i == count - 1;
            // Least significant bit first: i = 10 is bit 2 of byte 1. A null tdi shifts zeros.
            const int bit = tdi != nullptr ? (tdi[i / 8] >> (i % 8)) & 1 : 0;
            const int tms = last && exitOnLast ? 1 : 0;
            if (levels != nullptr)
                Step(bit, tms, last, true, &levels[i]);
            else
                Step(bit, tms, last, false, nullptr);  // drive only: no status read
        }
    }
}

void BitBangCable::ShiftBatched(int count, const uint8_t* tdi, uint8_t* levels, bool exitOnLast) {
    // The accesses Step makes for each bit, in the same order, handed over in one call.
    batch.clear();
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        const int bit = tdi != nullptr ? (tdi[i / 8] >> (i % 8)) & 1 : 0;
        const uint8_t v = StepValue(bit, last && exitOnLast ? 1 : 0);
        batch.push_back({kDataPort, v, false, nullptr});
        if (levels != nullptr) batch.push_back({kStatusPort, 0, true, &levels[i]});
        batch.push_back({kDataPort, static_cast<uint8_t>(v | kTck), false, nullptr});
        if (last) batch.push_back({kDataPort, v, false, nullptr});
    }
    io->Transfer(batch);
}

// Needs the reads of these scans to have been synced. A count of 10 writes two bytes, the second
// with bits 2 to 7 zero.
void BitBangCable::Deliver(size_t end) {
    for (size_t k = pendingHead; k < end; ++k) {
        Pending& p = pending[k];
        for (int i = 0; i < p.count; i += 8) {
            unsigned byte = 0;
            for (int b = 0; b < 8 && i + b < p.count; ++b)
                if ((p.levels[static_cast<size_t>(i + b)] & kPortStatusTdo) != 0) byte |= 1u << b;
            p.tdo[i / 8] = static_cast<uint8_t>(byte);
        }
    }
    pendingHead = end;
    if (pendingHead == pendingUsed) {
        pendingHead = pendingUsed = 0;
    } else if (pendingHead * 2 >= pendingUsed) {
        // Moves the undelivered entries to the front (their level buffers swap, not copy), so
        // that the list does not grow while some capture is always queued.
        std::rotate(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingHead),
                    pending.begin() + static_cast<std::ptrdiff_t>(pendingUsed));
        pendingUsed -= pendingHead;
        pendingHead = 0;
    }
}

int BitBangCable::Flush() {
    if (!open) return 0;
    const int result = io->Sync();
    // Runs even after a failed sync, so the list is emptied either way and the result alone tells
    // the failure.
    Deliver(pendingUsed);
    return result != 0 || io->Failed() != 0 ? 1 : 0;
}

bool BitBangCable::DeliversInPart() const { return io != nullptr && io->QueuesReads() && io->SyncsInPart(); }

int BitBangCable::DeliverOldest(int count) {
    if (!open) return 0;
    const size_t queued = pendingUsed - pendingHead;
    const size_t end = pendingHead + (count > 0 ? std::min(static_cast<size_t>(count), queued) : 0);
    // Reads are queued in order, so the mark of the newest wanted scan covers the older ones. A
    // count of 0 or less waits for nothing and delivers nothing.
    const int result = end > pendingHead ? io->SyncReads(pending[end - 1].readMark) : 0;
    Deliver(end);
    return result != 0 || io->Failed() != 0 ? 1 : 0;
}

int BitBangCable::Failed() const { return io != nullptr && io->Failed() != 0 ? 1 : 0; }

int BitBangCable::CaptureWindow() const {
    return io != nullptr && io->QueuesReads() ? kQueuedWindow : 1;
}

void BitBangCable::PulseTrst() {
    if (!open) return;
    io->Write(kDataPort, kTrst);
    io->Write(kDataPort, 0x00);
    io->Write(kDataPort, kTrst);
    PauseMs(1);
}

void BitBangCable::Release() {
    if (!open) return;
    // Five clocks with TMS high reach that state from any other; eight leave a margin.
    ClockTms(0xFF, 8, true);  // Test-Logic-Reset
    io->Write(kDataPort, kReleased);
}

void BitBangCable::ResetControl(int value, bool atOpen) {
    if (resetHook) resetHook(value, atOpen);
}

void BitBangCable::Pause(int ms) { PauseMs(ms); }

int BitBangCable::Persist(std::string& reason) {
    if (io == nullptr || !open) return 0;
    return io->Persist(reason);
}
