#pragma once
// What the debug-probe cables (J-Link, CMSIS-DAP) share: every TCK cycle is queued as TMS and
// TDI levels in a JtagBitQueue and sent to the probe in vectors or packets as they fill; the
// answers bring the TDO of the captured cycles. TRST and SRST are the probe's own lines, driven
// by the probe's cable; a reset value set before Open is driven once the probe is open. Any
// failure is sticky: later calls do nothing and Flush reports it.
#include <cstdint>
#include <string>

#include "cable/JtagBitQueue.h"
#include "cable/JtagCable.h"
#include "cable/ProbeStats.h"
#include "cable/UsbProbeSettings.h"

class QueuedProbeCable : public JtagCable {
public:
    static constexpr const char* kUdevRule = "udev/60-bsrflash-probes.rules";
    // A walk queues this many captured scans per flush: several full vectors or packets of them.
    static constexpr int kCaptureWindow = 1024;

    void ClockTms(uint32_t tmsBits, int count, bool tdi) override;
    void Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) override;
    void Idle(int count) override;
    void PulseTrst() override;
    void Release() override;
    void ResetControl(int value, bool atOpen) override;
    void Pause(int ms) override;
    int Flush() override;
    int Failed() const override { return failed ? 1 : 0; }
    int CaptureWindow() const override { return kCaptureWindow; }

    const ProbeStats& Stats() const { return stats; }
    const std::string& FailureReason() const { return failure; }

protected:
    // `kind`: the probe as a failure message names it ("J-Link").
    QueuedProbeCable(const char* kind, UsbProbeSettings settings);

    // Sends queued cycles: whole vectors (or packets) as they fill, all of them with `all`,
    // which also waits for every answer.
    virtual void Transfer(bool all) = 0;
    // Drives the probe's TRST or board reset line (asserted: low).
    virtual void DriveTrst(bool asserted) = 0;
    virtual void DriveReset(bool asserted) = 0;
    // Waits on the probe's clock (nothing without a probe).
    virtual void SleepUs(uint64_t us) = 0;
    // What the cable holds beyond the queue is dropped when it fails.
    virtual void DropPending() {}

    // Fails the cable once: the reason kept, the queue abandoned, and the message printed
    // unless the failure comes while opening (it is then Open's reason).
    void Fail(const std::string& reason);
    bool Usable() const { return opened && !failed; }
    // The end of a "not found" reason: what a user who is not root lacks.
    static std::string SeeingHint();
    // The reason for a probe the user may not open.
    static std::string NoPermission(const std::string& probeName, const std::string& node);

    UsbProbeSettings settings;
    JtagBitQueue queue;
    ProbeStats stats;
    bool opened = false;
    bool failed = false;
    bool opening = false;  // failures during Open are its reason, not a message
    std::string failure;
    int openResetValue = -1;

private:
    const char* kind;
};
