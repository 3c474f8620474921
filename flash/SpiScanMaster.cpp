/*
 * Turns SPI transfers into boundary scans and sorts the captured bits into answers. Clock marks a
 * sample as due, the next Scan queues its capture together with the ticket, and TakeOne removes
 * both from the front, so the bus's captures and `captures` must stay in step. Receive and
 * ReceiveQuad return before their data has arrived; Take delivers what is still queued. `sckHigh`,
 * `io0` and `released` mirror the drive values to save scans, so code that changes those lines
 * must keep them current.
 */
#include "flash/SpiScanMaster.h"

#include <algorithm>

SpiScanMaster::SpiScanMaster(ScanBus& scanBus, const SpiPinMap& pinMap) : bus(scanBus), pins(pinMap) {}

// Sets every line without consulting the mirrored state, so it also brings that state back in step
// after CheckLine has driven the lines directly.
void SpiScanMaster::DriveIdle() {
    bus.Drive(pins.sck, 0);
    bus.Drive(pins.cs, 1);
    bus.Drive(pins.mosi, 0);
    bus.Drive(pins.wp, 1);
    bus.Drive(pins.hold, 1);
    bus.SetDriver(pins.miso, false);
    sckHigh = false;
    io0 = 0;
    released = false;
    Scan();
}

void SpiScanMaster::SetIo0(int level) {
    if (io0 == level) return;
    bus.Drive(pins.mosi, level);
    io0 = level;
}

// Changes drive values only; they reach the pins with the caller's next scan. Driving again puts
// IO0 low and records 0, so a following SetIo0(1) still sees a change.
void SpiScanMaster::ReleaseQuad(bool release) {
    if (released == release) return;
    released = release;
    if (release) {
        bus.SetDriver(pins.mosi, false);
        bus.SetDriver(pins.wp, false);
        bus.SetDriver(pins.hold, false);
        io0 = -1;
    } else {
        bus.Drive(pins.wp, 1);
        bus.Drive(pins.hold, 1);
        bus.Drive(pins.mosi, 0);
        io0 = 0;
    }
}

void SpiScanMaster::Scan() {
    ++scans;
    if (due == 0) {
        bus.Scan();
        return;
    }
    bus.QueueCapture();
    captures.push_back(due);
    answers[due].queuedBits += answers[due].quad ? 4 : 1;
    due = 0;
    Drain();
}

// With a window of 8 and 2 windows in flight, the 17th queued capture makes the oldest 8 arrive
// and be taken, leaving 9.
void SpiScanMaster::Drain() {
    const int window = bus.CaptureWindow();
    const int limit = window * bus.WindowsInFlight();
    if (static_cast<int>(captures.size()) <= limit) return;
    bus.DeliverOldest(window);
    for (int i = 0; i < window && !captures.empty(); ++i) TakeOne();
}

void SpiScanMaster::TakeOne() {
    bus.TakeCapture();
    // The ticket is removed even when its answer was dropped; otherwise each later capture would
    // be credited to the wrong answer.
    const Ticket ticket = captures.front();
    captures.pop_front();
    auto it = answers.find(ticket);
    if (it == answers.end()) return;  // dropped
    Answer& a = it->second;
    const size_t byte = a.bits / 8;
    if (byte >= a.bytes.size()) return;
    if (a.quad) {
        const int nibble = (bus.Level(pins.mosi) ? 1 : 0) | (bus.Level(pins.miso) ? 2 : 0) |
                           (bus.Level(pins.wp) ? 4 : 0) | (bus.Level(pins.hold) ? 8 : 0);
        // The first nibble ends up high: 0xA followed by 0x5 gives 0xA5. IO0 to IO3 are bits 0 to
        // 3 of the nibble.
        a.bytes[byte] = static_cast<uint8_t>((a.bytes[byte] << 4) | nibble);
        a.bits += 4;
    } else {
        a.bytes[byte] = static_cast<uint8_t>((a.bytes[byte] << 1) | (bus.Level(pins.miso) ? 1 : 0));
        a.bits += 1;
    }
}

void SpiScanMaster::Clock(int bit, bool release, Ticket into) {
    // Low half: SCK falls and IO0 takes the next bit (no scan when neither changes).
    const bool changes = sckHigh || (release ? !released : (released || io0 != bit));
    if (release)
        ReleaseQuad(true);
    else {
        ReleaseQuad(false);
        SetIo0(bit);
    }
    if (sckHigh) bus.SetLevel(pins.sck, 0);
    sckHigh = false;
    if (changes || due != 0) Scan();
    // High half: the chip samples IO0.
    bus.SetLevel(pins.sck, 1);
    // `due` is set only after this scan, because a boundary scan captures the pins before it
    // updates them: the next scan is the first to see the line with SCK high.
    sckHigh = true;
    Scan();
    due = into;
}

void SpiScanMaster::Select() {
    // Clocks given while CS was high can leave SCK high; mode 0 wants it low when CS falls. The
    // scan below also captures a bit that is still due.
    if (sckHigh) {
        bus.SetLevel(pins.sck, 0);
        sckHigh = false;
    }
    bus.SetLevel(pins.cs, 0);
    Scan();
}

void SpiScanMaster::Deselect() {
    // SCK falls and CS rises in one scan (the falling edge first, as mode 0 allows); the scan
    // captures the last clock's bit. IO0, WP and HOLD are driven again once CS is high.
    bus.SetLevel(pins.sck, 0);
    sckHigh = false;
    bus.SetLevel(pins.cs, 1);
    Scan();
    // A second scan is needed: driving IO0, WP and HOLD in the scan that raises CS could put them
    // against a chip that has not yet let go.
    if (released) {
        ReleaseQuad(false);
        Scan();
    }
}

void SpiScanMaster::Send(std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes)
        for (int bit = 7; bit >= 0; --bit) Clock((byte >> bit) & 1, false, 0);
}

SpiMaster::Ticket SpiScanMaster::Receive(size_t count) {
    // Tickets start at 1, since 0 in `due` means that no sample is wanted.
    const Ticket ticket = ++lastTicket;
    answers[ticket] = Answer{std::vector<uint8_t>(count, 0), false, 0, 0};
    for (size_t i = 0; i < 8 * count; ++i) Clock(0, false, ticket);
    return ticket;
}

void SpiScanMaster::Dummy(int clocks, bool quad) {
    // With `quad` the lines are released from the first dummy clock, so the chip can take them
    // over before data is sampled.
    for (int i = 0; i < clocks; ++i) Clock(0, quad, 0);
}

SpiMaster::Ticket SpiScanMaster::ReceiveQuad(size_t count) {
    const Ticket ticket = ++lastTicket;
    answers[ticket] = Answer{std::vector<uint8_t>(count, 0), true, 0, 0};
    // Two clocks carry a byte, so 256 bytes take 512 clocks instead of 2048.
    for (size_t i = 0; i < 2 * count; ++i) Clock(0, true, ticket);
    return ticket;
}

// Answers must be taken in the order they were asked for, and once each. An unknown ticket or a
// lost cable returns false and fills `out` with 0xFF, as are bytes beyond the answer's length.
bool SpiScanMaster::Take(Ticket ticket, std::span<uint8_t> out) {
    auto it = answers.find(ticket);
    if (it != answers.end()) {
        // The last bit waits for the next scan: make it now (the next clock's low half).
        if (due == ticket) {
            bus.SetLevel(pins.sck, 0);
            sckHigh = false;
            Scan();
        }
        // Earlier answers not taken are dropped; their captures are still taken in order.
        for (auto earlier = answers.begin(); earlier != it;) earlier = answers.erase(earlier);
        // Counts up to this ticket's last capture. With tickets 1, 1, 2, 2, 2, 3 queued, taking 2
        // needs five captures: the first two are discarded and the one of ticket 3 stays queued.
        size_t needed = 0;
        for (size_t i = 0; i < captures.size(); ++i)
            if (captures[i] == ticket) needed = i + 1;
        if (needed > 0) bus.DeliverOldest(static_cast<int>(needed));
        for (size_t i = 0; i < needed; ++i) TakeOne();
    }
    const bool ok = it != answers.end() && !bus.Lost();
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = ok && i < it->second.bytes.size() ? it->second.bytes[i] : 0xFF;
    if (it != answers.end()) answers.erase(it);
    return ok;
}

void SpiScanMaster::Pause(int ms) { bus.Pause(ms); }

void SpiScanMaster::Idle(int microseconds) {
    // The TAP idles after one more scan of the lines as they are.
    if (microseconds <= 0) return;
    // ScanThenIdle bypasses Scan, so a bit still due is captured first.
    if (due != 0) Scan();
    ++scans;
    bus.ScanThenIdle(microseconds);
}

bool SpiScanMaster::Lost() const { return bus.Lost(); }

int SpiScanMaster::AskAhead() const { return std::min(8, bus.CaptureWindow()); }

SpiLineCheck SpiScanMaster::CheckLine(SpiLine line) {
    const BusPin pin = pins.Of(line);
    if (!pin.Valid() || !pins.Senses(line)) return SpiLineCheck::NotReadable;
    int seen[2] = {0, 0};
    for (int level = 0; level < 2; ++level) {
        // CS checked high-low-high would select the chip: its low test comes with SCK low.
        bus.SetLevel(pin, level);
        ++scans;
        // This scan puts the level on the pin; the next one captures what the pin then shows.
        bus.Scan();
        ++scans;
        bus.ScanCapture();
        seen[level] = bus.Level(pin) ? 1 : 0;
    }
    DriveIdle();
    // The one pair left after these tests, low reading high and high reading low, is no stuck line
    // and counts as NotReadable.
    if (seen[0] == 0 && seen[1] == 1) return SpiLineCheck::Follows;
    if (seen[0] == 0 && seen[1] == 0) return SpiLineCheck::StuckLow;
    if (seen[0] == 1 && seen[1] == 1) return SpiLineCheck::StuckHigh;
    return SpiLineCheck::NotReadable;
}
