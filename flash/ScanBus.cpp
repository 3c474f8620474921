/*
 * Keeps a flash protocol's view of the boundary-scan chain. Pin setters only edit the device's
 * drive values, and nothing reaches the board until a scan shifts them out. Captures come back
 * either at once or through a ring of slots, which are filled in scan order, marked as arrived by
 * deliveries and loaded into the device one at a time for Level to read. Throughout, arrived never
 * exceeds queued. EnterExtest comes before the pin work, and RestoreSafeValues or StopSession ends
 * it.
 */
#include "flash/ScanBus.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "cable/JtagCable.h"
#include "chain/ScanChain.h"
#include "device/BsdlDevice.h"
#include "device/BsdlPin.h"

// The handle is the pin's position in device.pins, so it stays meaningful only while that vector
// keeps its order. A null pin or one of another device gives the empty handle.
BusPin BusPin::Of(const BsdlDevice& device, const BsdlPin* pin) {
    const BsdlPin* first = device.pins.data();
    const BsdlPin* end = first + device.pins.size();
    // std::less gives a total order on pointers, also for a pin that lies elsewhere.
    if (pin == nullptr || std::less<const BsdlPin*>()(pin, first) || !std::less<const BsdlPin*>()(pin, end)) return {};
    return {static_cast<int>(pin - first)};
}

namespace {

// Every access by handle passes this bounds check, so an empty handle makes the setters do nothing
// and Level read 0.
BsdlPin* PinAt(BsdlDevice& device, BusPin pin) {
    return pin.Valid() && static_cast<size_t>(pin.index) < device.pins.size() ? &device.pins[static_cast<size_t>(pin.index)]
                                                                           : nullptr;
}

}  // namespace

ScanBus::ScanBus(ScanChain& scanChain) : chain(scanChain) {}

BusPin ScanBus::Find(const std::string& pinName) const {
    return BusPin::Of(chain.device, chain.device.FindPin(pinName));
}

void ScanBus::Drive(BusPin pin, int level) {
    if (BsdlPin* p = PinAt(chain.device, pin)) {
        p->SetOutputEnable(1);
        p->DriveOutput(level);
    }
}

void ScanBus::SetLevel(BusPin pin, int level) {
    if (BsdlPin* p = PinAt(chain.device, pin)) p->DriveOutput(level);
}

void ScanBus::SetDriver(BusPin pin, bool on) {
    if (BsdlPin* p = PinAt(chain.device, pin)) p->SetOutputEnable(on ? 1 : 0);
}

// A 0 can mean a low pin or no pin at all; callers that care check the handle first.
int ScanBus::Level(BusPin pin) const {
    BsdlPin* p = PinAt(chain.device, pin);
    return p != nullptr ? p->ReadInput() : 0;
}

void ScanBus::LoadSafeValues() { chain.device.LoadSafeValues(); }

void ScanBus::EnterExtest() {
    BsdlDevice& device = chain.device;
    chain.PulseTrst();
    chain.ResetTap();
    device.LoadSafeValues();
    // SAMPLE first: on a chain of several the others get BYPASS before the target gets EXTEST.
    chain.ScanIr(device.sampleOpcode);
    // This scan loads the safe values into the boundary register while the device's own logic
    // still drives the pins, so that EXTEST starts from them and not from leftover bits.
    Scan();
    chain.ScanIr(device.sampleOpcode);
    chain.ScanIr(device.extestOpcode);
}

void ScanBus::RestoreSafeValues() {
    chain.device.LoadSafeValues();
    Scan();
    chain.Release();
}

// The scan must come before the reset: leaving EXTEST hands the pins back to the device's logic,
// and until then they hold what was scanned last.
void ScanBus::StopSession() {
    chain.device.LoadSafeValues();
    Scan();
    chain.ResetTap();
    chain.Release();
}

void ScanBus::Release() { chain.Release(); }

double ScanBus::ScanMicroseconds() const {
    const JtagCable* cable = chain.Cable();
    // Clocks in a millisecond, for the rate; at least one a microsecond is assumed nowhere: a
    // cable that knows no clock counts one clock a microsecond.
    const int64_t perMs = cable != nullptr ? cable->ClocksForUs(1000) : 1000;
    // Each member besides the target adds one BYPASS bit. With 300 cells and 3 members that is 302
    // bits, which take 302 us at 1000 clocks per millisecond.
    const int64_t bits = int64_t{chain.totalCells} + static_cast<int64_t>(chain.members.size() > 1 ? chain.members.size() - 1 : 0);
    return perMs > 0 ? static_cast<double>(bits) * 1000.0 / static_cast<double>(perMs) : static_cast<double>(bits);
}

void ScanBus::Scan() { chain.ScanDr(); }

void ScanBus::ScanThenIdle(int microseconds, int toSecondUs) { chain.ScanDrThenIdle(microseconds, toSecondUs); }

void ScanBus::ScanCapture() {
    chain.ScanDrCapture();
    arrived = queued;  // the flush of the captured scan brought every queued capture too
}

int ScanBus::CaptureWindow() const {
    const JtagCable* cable = chain.Cable();
    return std::max(1, cable != nullptr ? cable->CaptureWindow() : 1);
}

int ScanBus::WindowsInFlight() const {
    const JtagCable* cable = chain.Cable();
    return cable != nullptr && CaptureWindow() > 1 && cable->DeliversInPart() ? 2 : 1;
}

bool ScanBus::Delivers() const { return chain.Cable() != nullptr && chain.DrLength() > 0; }

void ScanBus::Grow() {
    // Moving a slot keeps its buffer where it is, so a capture on its way still lands in it.
    std::vector<std::vector<uint8_t>> bigger(std::max<size_t>(8, 2 * slots.size()));
    // Unrolls the ring so that the oldest capture lands in slot 0: with 8 full slots and head 6,
    // slots 6, 7, 0, 1 and so on become 0, 1, 2, 3.
    for (size_t k = 0; k < slots.size(); ++k) bigger[k] = std::move(slots[(head + k) % slots.size()]);
    slots = std::move(bigger);
    head = 0;
}

void ScanBus::QueueCapture() {
    // Growing first also covers the empty ring at the start, where the modulo below would divide
    // by zero.
    if (static_cast<size_t>(queued) == slots.size()) Grow();
    chain.QueueCapture(slots[(head + static_cast<size_t>(queued)) % slots.size()]);
    ++queued;
}

void ScanBus::DeliverOldest(int count) {
    count = std::min(count, queued);
    if (count <= arrived) return;
    // The cable counts only what it still holds: with 2 arrived and 5 wanted, it is asked for 3.
    if (JtagCable* cable = chain.Cable(); cable != nullptr && chain.DrLength() > 0) cable->DeliverOldest(count - arrived);
    arrived = count;
}

void ScanBus::DeliverAll() {
    if (arrived < queued && Delivers()) chain.Cable()->Flush();
    arrived = queued;
}

void ScanBus::TakeCapture() {
    if (queued == 0) return;
    if (arrived == 0) DeliverAll();
    // The capture has to be loaded before head moves on, because the slot then counts as free and
    // a later QueueCapture may reuse it.
    chain.LoadCapture(slots[head]);
    head = (head + 1) % slots.size();
    --queued;
    --arrived;
}

void ScanBus::DropCaptures() {
    DeliverAll();
    head = 0;
    queued = 0;
    arrived = 0;
}

bool ScanBus::Lost() const {
    const JtagCable* cable = chain.Cable();
    return cable != nullptr && cable->Failed() != 0;
}

void ScanBus::Pause(int ms) { chain.Pause(ms); }

bool ScanBus::Recording() const { return chain.Recorder() != nullptr; }

void ScanBus::Expect(BusPin pin, int level) {
    if (!Recording()) return;
    // A pin without an input cell captures nothing, so no expectation is recorded for it.
    if (const BsdlPin* p = PinAt(chain.device, pin); p != nullptr && p->inputCell >= 0) chain.ExpectCell(p->inputCell, level);
}
