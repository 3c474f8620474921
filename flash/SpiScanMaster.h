#pragma once
// The serial flash's lines through the boundary-scan register: an SpiMaster on the scan bus.
// Each clock is two data scans, SCK low with the next IO0 bit and SCK high; the bit the chip
// shows for a clock is captured by the next scan (the next clock's low one, or the one that ends
// the transaction), so reading costs no scans of its own. The captures go through the bus's one
// pipeline: on a cable that queues them, a window of them travels per round trip. Between
// transactions SCK is low, CS high, IO0 low and WP and HOLD high; a quad transfer releases IO0,
// WP and HOLD from its first dummy clock and drives them again with CS high.
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "flash/ScanBus.h"
#include "flash/SpiMaster.h"
#include "flash/SpiPinMap.h"

class SpiScanMaster : public SpiMaster {
public:
    // Works on `bus` (in EXTEST) with the pins of `pins`; both must outlive the master.
    SpiScanMaster(ScanBus& bus, const SpiPinMap& pins);

    // Drives the idle state (SCK low, CS high, IO0 low, WP and HOLD high) with one scan; call
    // it once in EXTEST before the first transaction.
    void DriveIdle();

    void Select() override;
    void Deselect() override;
    void Send(std::span<const uint8_t> bytes) override;
    Ticket Receive(size_t count) override;
    void Dummy(int clocks, bool quad) override;
    Ticket ReceiveQuad(size_t count) override;
    bool Take(Ticket ticket, std::span<uint8_t> out) override;
    void Pause(int ms) override;
    void Idle(int microseconds) override;
    bool Lost() const override;
    int AskAhead() const override;
    bool QuadWired() const override { return pins.quadCapable; }
    SpiLineCheck CheckLine(SpiLine line) override;

    // Data scans made, for the cost figures.
    uint64_t Scans() const { return scans; }

private:
    struct Answer {
        std::vector<uint8_t> bytes;
        bool quad = false;
        size_t bits = 0;       // bits sampled so far
        size_t queuedBits = 0; // bits whose capture is queued
    };
    // One clock; its sample (if `into`) is captured by the next scan.
    void Clock(int bit, bool release, Ticket into);
    // A scan of the drive values, capturing when a clock's sample is due.
    void Scan();
    // Takes the oldest queued capture into its answer.
    void TakeOne();
    // Takes captures while more are queued than the cable keeps in flight.
    void Drain();
    void SetIo0(int level);
    void ReleaseQuad(bool release);

    ScanBus& bus;
    const SpiPinMap& pins;
    std::map<Ticket, Answer> answers;
    std::deque<Ticket> captures;  // the answer each queued capture belongs to, oldest first
    Ticket lastTicket = 0;
    Ticket due = 0;               // the answer whose bit the next scan captures
    bool sckHigh = false;
    int io0 = -1;                 // IO0's level in the drive values (-1: released)
    bool released = false;
    uint64_t scans = 0;
};
