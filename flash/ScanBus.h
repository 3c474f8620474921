#pragma once
// The scan bus: everything a flash protocol does to the board goes through it. It holds the
// scan chain (and through it the cable), takes the target device into EXTEST and out again,
// sets pins by handle (BusPin) for the next data scan and reads the level a pin showed in the
// capture taken last. Nothing above it sees the chain or the cable.
//
// Contract:
// - Pins: Drive (driver on and a level), SetLevel (the level alone), SetDriver (the driver
//   alone) only change what the next data scan shifts in; Level reads the capture cells.
// - Scans: Scan shifts the drive values without capture, ScanThenIdle then idles (a chip's
//   program time, WriteDelay), ScanCapture captures and takes the capture at once.
// - The capture pipeline, one for every protocol: QueueCapture queues a captured scan of the
//   drive values; captures are taken in the order queued (TakeCapture), each only after it has
//   arrived. On a cable without latency every capture arrives with its scan; a cable whose
//   every delivery costs a round trip says how many captured scans to queue per delivery
//   (CaptureWindow) and whether a second window may be queued while the first is delivered
//   (WindowsInFlight). DeliverOldest brings at least the oldest `count` queued captures,
//   DeliverAll every one; TakeCapture delivers by itself what has not arrived. DropCaptures
//   forgets what was queued and not taken (after it has arrived, so that nothing still lands).
// - Pause pauses the tool; a queuing cable first sends what it holds.
// - Lost: the cable's back end has failed (sticky, asked without a round trip); what was
//   sampled since means nothing, and a walk stops.
// - Recording: on a cable that writes the scans into a file for a player (SVF) nothing comes
//   back; Recording tells so. A protocol then states what each captured scan it checks must
//   read (Expect, before QueueCapture or ScanCapture), the capture reads as that, and a wait on
//   the chip becomes a blind wait (nothing to branch on). Other cables get no expectation.
// - The stop flag (Ctrl-C): StopAsked tells a walk to end at its next step; StopSession ends
//   it (safe values, Test-Logic-Reset, cable released).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "flash/BusPin.h"

class ScanChain;

class ScanBus {
public:
    // Works on `chain` (and the cable attached to it at the time of each call), which must
    // outlive the bus.
    explicit ScanBus(ScanChain& chain);
    ScanBus(const ScanBus&) = delete;
    ScanBus& operator=(const ScanBus&) = delete;

    // --- pins: the handle of a package pin name (ignoring case; no pin when the device has
    // none), and the drive and capture entries of a pin
    BusPin Find(const std::string& pinName) const;
    void Drive(BusPin pin, int level);
    void SetLevel(BusPin pin, int level);
    void SetDriver(BusPin pin, bool on);
    // The level the pin showed in the capture taken last (non-zero: high).
    int Level(BusPin pin) const;
    // Every cell back to its safe value (for the next scan).
    void LoadSafeValues();

    // --- EXTEST
    // TRST, Test-Logic-Reset, the safe values through SAMPLE (the other members of a chain get
    // BYPASS first), then EXTEST: the safe values stay on the pins until the next data scan.
    void EnterExtest();
    // The safe values scanned onto the pins, then the cable released.
    void RestoreSafeValues();
    // The end of a stopped session: the safe values scanned, Test-Logic-Reset, cable released.
    void StopSession();
    // The cable released (TAP in Test-Logic-Reset, lines let go).
    void Release();

    // --- scans of the drive values
    void Scan();
    // At least `microseconds` to the next scan's update, and `toSecondUs` to the one after it.
    void ScanThenIdle(int microseconds, int toSecondUs = 0);
    void ScanCapture();

    // --- the capture pipeline (see above)
    int CaptureWindow() const;
    int WindowsInFlight() const;
    void QueueCapture();
    // Captures queued and not yet taken.
    int Queued() const { return queued; }
    void DeliverOldest(int count);
    void DeliverAll();
    void TakeCapture();
    void DropCaptures();

    bool Lost() const;
    void Pause(int ms);
    // The least time one data scan takes on the cable: its bits at the cable's clock (one bit a
    // microsecond where the cable does not know its clock). A wait measures the chip's time by
    // it where the host's clock says less of it passed at the chip (a simulated board, or a host
    // that did not run the tool for a while).
    double ScanMicroseconds() const;

    // --- recording cables (see above)
    bool Recording() const;
    // The next captured scan must show `level` at the pin's capture cell (recording cables only).
    void Expect(BusPin pin, int level);

    // --- stop flag: once set, StopAsked is true (null: never)
    void SetStopFlag(const std::atomic<bool>* flag) { stopFlag = flag; }
    bool StopAsked() const { return stopFlag != nullptr && stopFlag->load(std::memory_order_relaxed); }

private:
    // Room for one more queued capture; the slots keep their buffers, so captures on their way
    // still land where the cable was told.
    void Grow();
    // Whether a delivery reaches the cable: a cable is attached and a data scan has bits.
    bool Delivers() const;

    ScanChain& chain;
    const std::atomic<bool>* stopFlag = nullptr;
    // Ring of capture slots: `queued` from `head` on, the first `arrived` of them delivered.
    std::vector<std::vector<uint8_t>> slots;
    size_t head = 0;
    int queued = 0;
    int arrived = 0;
};
