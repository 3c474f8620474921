#pragma once
// The JTAG cable bit-banged on a parallel port's lines through a port back end (PortIo:
// parport, ppdev, remote, the simulated board). Data register: bit 0 TCK, bit 1 TMS, bit 2 TRST
// (active low), bit 6 TDI; TDO on status bit 4. Every TCK cycle is a write of the lines with TCK
// low, a status read when TDO is sampled, a write with TCK high, and a write with TCK low again
// at the end of a TMS step or a shift. TMS steps sample TDO and drop it; shifted bits read the
// status only when captured. Captured levels are queued in the back end and delivered at Flush,
// so a remote back end needs one round trip for a whole window of scans.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cable/JtagCable.h"
#include "platform/PortIo.h"

class BitBangCable : public JtagCable {
public:
    // Scans of a window when the back end queues reads (a remote one); 1 otherwise.
    static constexpr int kQueuedWindow = 64;

    explicit BitBangCable(std::unique_ptr<PortIo> io = nullptr);
    ~BitBangCable() override;

    // The back end the next Open opens; one set before is closed and dropped.
    void SetPortIo(std::unique_ptr<PortIo> io);
    PortIo* Io() { return io.get(); }
    const PortIo* Io() const { return io.get(); }
    bool IsOpen() const { return open; }

    // Opens the back end; the cable addresses its port at the standard base 0x378. Without a
    // back end the reason is "no back end for this driver".
    int Open(std::string& reason) override;
    void Close() override;

    void ClockTms(uint32_t tmsBits, int count, bool tdi) override;
    void Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) override;
    // TRST low for one write, then a 1 ms pause.
    void PulseTrst() override;
    // Eight TMS-high steps (TDI high) to Test-Logic-Reset, then the lines released (0xFB).
    void Release() override;
    // This cable has no board reset line: only the hook below sees the value.
    void ResetControl(int value, bool atOpen) override;
    void Pause(int ms) override;
    // Syncs the back end (a remote one: waits for the queued reads, or confirms every request
    // sent) and packs the captured levels into their targets.
    int Flush() override;
    int Failed() const override;
    // The open back end's Persist.
    int Persist(std::string& reason) override;
    int CaptureWindow() const override;
    // With a back end that syncs in part (remote): waits for the answers of the oldest `count`
    // captured scans only.
    bool DeliversInPart() const override;
    int DeliverOldest(int count) override;

    // One clock step: TDI and TMS set with TCK low, TDO sampled when `sampleTdo` (the status
    // read awaited), TCK high, and TCK low again when `finishLow`. Returns TDO (0 or 0x10) when
    // sampled, else 0. For tests and diagnostics; the walks use the calls above.
    int ClockTap(int tdi, int tms, int finishLow, int sampleTdo);

    // Sees the values of ResetControl (tests: a board reset line this cable lacks).
    std::function<void(int value, bool atOpen)> resetHook;

private:
    // One clock step whose status read (when `sample`) is queued into *target, not awaited.
    void Step(int tdi, int tms, bool finishLow, bool sample, uint8_t* target);
    // A shift's accesses for a back end that batches requests (remote), in one Transfer; the
    // status reads land in `levels` when not null.
    void ShiftBatched(int count, const uint8_t* tdi, uint8_t* levels, bool exitOnLast);
    // Packs the captured levels of queued scans [pendingHead, end) into their targets.
    void Deliver(size_t end);

    std::unique_ptr<PortIo> io;
    bool open = false;
    // Captures queued and not yet delivered, oldest first from pendingHead: the levels read
    // (status bytes), where their packed bits go, and the back end's read count once the last
    // level was queued. The level buffers are kept for reuse.
    struct Pending {
        std::vector<uint8_t> levels;
        uint8_t* tdo = nullptr;
        int count = 0;
        uint64_t readMark = 0;
    };
    std::vector<Pending> pending;
    size_t pendingHead = 0;
    size_t pendingUsed = 0;
    // The accesses of one shift, for a back end that batches (kept for reuse).
    std::vector<PortOp> batch;
};
