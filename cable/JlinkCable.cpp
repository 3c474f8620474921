/*
 * Sends queued TCK cycles to a J-Link and returns the TDO bits to the captures waiting for them.
 * Open picks one probe in OpenProbe, then SetUp reads its capabilities to settle the interface,
 * command version, vector length and clock. Send moves cycles from `queue` through the three
 * buffers sized there, and Deliver matches the answer by cycle number. TRST and reset changes
 * flush the queue first, to keep their place among the cycles. `initialised` and `deviceOpen`
 * record how far Open came, so Close can undo a partial one.
 */
#include "cable/JlinkCable.h"

#include <algorithm>
#include <cstring>

#include "base/Console.h"
#include "platform/LibJaylinkApi.h"

namespace {

// Capabilities are packed LSB first: number 17 is bit 1 of byte 2. `cap` must lie within the array
// behind `caps`.
bool HasCap(const uint8_t* caps, int cap) { return ((caps[cap / 8] >> (cap % 8)) & 1u) != 0; }

// Ten digits are enough for the largest 32-bit serial, 4294967295, and keep the 64-bit sum from
// overflowing before the range check. `serial` is written only on success.
bool ParseSerial(const std::string& text, uint32_t& serial) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu) return false;
    serial = static_cast<uint32_t>(value);
    return true;
}

std::string Shown(const JaylinkDeviceInfo& device) {
    std::string text = "serial " + std::to_string(device.serial);
    if (!device.product.empty()) text += " \"" + device.product + "\"";
    return text;
}

std::string Megahertz(uint32_t hz) {
    if (hz % 1000000 == 0) return std::to_string(hz / 1000000) + " MHz";
    return std::to_string(hz / 1000) + " kHz";
}

}  // namespace

JlinkCable::JlinkCable(UsbProbeSettings probeSettings, std::unique_ptr<JaylinkApi> jaylinkApi)
    : QueuedProbeCable("J-Link", std::move(probeSettings)), api(std::move(jaylinkApi)) {}

JlinkCable::~JlinkCable() { Close(); }

std::string JlinkCable::ProbeName() const { return "J-Link serial " + std::to_string(probe.serial); }

int JlinkCable::Open(std::string& reason) {
    if (opened) return 0;
    failed = false;
    failure.clear();
    if (api == nullptr) {
        reason = LibJaylinkMissingReason();
        return 1;
    }
    if (OpenProbe(reason) != 0 || SetUp(reason) != 0) {
        Close();
        return 1;
    }
    opened = true;
    // A reset value given before Open is driven now, with `opened` already set; if that fails, the
    // caller gets the cause in `reason` and the probe is closed again.
    opening = true;
    if (openResetValue >= 0) ResetControl(openResetValue, true);
    openResetValue = -1;
    opening = false;
    if (failed) {
        reason = failure;
        Close();
        return 1;
    }
    return 0;
}

int JlinkCable::OpenProbe(std::string& reason) {
    int result = api->Init();
    if (result != 0) {
        reason = "cannot start libjaylink " + Library(result);
        return 1;
    }
    // Set at once, since Close calls Exit only with this flag, also when a later step here fails.
    initialised = true;
    std::vector<JaylinkDeviceInfo> devices;
    result = api->Scan(devices);
    if (result != 0) {
        reason = "cannot list the J-Links " + Library(result);
        return 1;
    }
    std::string connected;
    for (const JaylinkDeviceInfo& device : devices) connected += (connected.empty() ? "" : ", ") + Shown(device);
    // The list's size stands for "no match". Should a serial appear twice, the last one is taken.
    size_t index = devices.size();
    if (!settings.serial.empty()) {
        uint32_t wanted = 0;
        ParseSerial(settings.serial, wanted);
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i].serial == wanted) index = i;
        if (index == devices.size()) {
            reason = "no J-Link serial " + settings.serial + " found (" +
                     (devices.empty() ? std::string("no J-Link is connected") : "connected: " + connected) + ")" +
                     SeeingHint();
            return 1;
        }
    } else if (devices.empty()) {
        reason = "no J-Link found (no J-Link is connected)" + SeeingHint();
        return 1;
    } else if (devices.size() > 1) {
        reason = "several J-Links are connected (" + connected + "); pick one with Cable Serial";
        return 1;
    } else {
        index = 0;
    }
    probe = devices[index];
    result = api->Open(index);
    if (result != 0) {
        if (!probe.accessible)
            reason = NoPermission(ProbeName(), probe.node);
        else
            reason = "the " + ProbeName() + " is busy: another program holds it " + Library(result);
        return 1;
    }
    deviceOpen = true;
    return 0;
}

int JlinkCable::SetUp(std::string& reason) {
    // Zeroed and of the extended size from the start, so that the later capability tests can index
    // past the basic set even when the extended query is not made.
    uint8_t caps[JaylinkApi::kExtCapsSize] = {};
    int result = api->GetCaps(caps);
    if (result == 0 && HasCap(caps, JaylinkApi::kCapGetExtCaps)) result = api->GetExtendedCaps(caps);
    if (result != 0) {
        reason = "the " + ProbeName() + " does not tell its capabilities " + Library(result);
        return 1;
    }
    if (HasCap(caps, JaylinkApi::kCapSelectTif)) {
        uint32_t interfaces = 0;
        result = api->GetAvailableInterfaces(interfaces);
        if (result != 0) {
            reason = "the " + ProbeName() + " does not tell its target interfaces " + Library(result);
            return 1;
        }
        if ((interfaces & (1u << JaylinkApi::kTifJtag)) == 0) {
            reason = "the " + ProbeName() + " has no JTAG interface" +
                     ((interfaces & (1u << JaylinkApi::kTifSwd)) != 0 ? " (it offers SWD only)" : "");
            return 1;
        }
        result = api->SelectInterface(JaylinkApi::kTifJtag);
        if (result != 0) {
            reason = "cannot select JTAG on the " + ProbeName() + " " + Library(result);
            return 1;
        }
    }
    // Command version 3 from hardware version 5 on; version 2 before.
    int major = 0;
    // A probe that cannot tell its hardware version, or fails to, gets version 2 rather than an
    // error.
    version = HasCap(caps, JaylinkApi::kCapGetHwVersion) && api->GetHardwareMajor(major) == 0 && major >= 5
                  ? JaylinkApi::kJtagVersion3
                  : JaylinkApi::kJtagVersion2;
    // TMS, TDI and TDO of one vector must fit the probe's free memory.
    vectorBits = kDefaultVectorBits;
    uint32_t freeBytes = 0;
    // A third of the memory per buffer, cut to 8-byte steps and counted in bits: 6000 free bytes
    // give 2000 / 8 * 64 = 16000 bits. The clamp keeps at least 256 bits and at most what the
    // 16-bit length of JtagIo can hold.
    if (HasCap(caps, JaylinkApi::kCapGetFreeMemory) && api->GetFreeMemory(freeBytes) == 0)
        vectorBits = std::clamp<uint32_t>(freeBytes / 3 / 8 * 64, 256, kMaxVectorBits);
    tmsBuffer.assign(vectorBits / 8, 0);
    tdiBuffer.assign(vectorBits / 8, 0);
    tdoBuffer.assign(vectorBits / 8, 0);

    // The probe divides its base clock by a whole number from its smallest divider on.
    uint32_t baseHz = kDefaultBaseHz;
    uint16_t minDivider = 1;
    if (HasCap(caps, JaylinkApi::kCapGetSpeeds)) {
        result = api->GetSpeeds(baseHz, minDivider);
        if (result != 0 || baseHz == 0) {
            reason = "the " + ProbeName() + " does not tell its speeds " + Library(result);
            return 1;
        }
    }
    // Rounding up keeps the clock at or below the one asked for: a 12 MHz base and 5 MHz wanted
    // give divider 3 and 4 MHz, where rounding down would give 6 MHz. The probe's smallest divider
    // wins when it is larger.
    const uint64_t divider = std::max<uint64_t>({minDivider, 1, (uint64_t{baseHz} + settings.frequencyHz - 1) /
                                                                    settings.frequencyHz});
    clockHz = static_cast<uint32_t>(baseHz / divider);
    // SetSpeed takes whole kilohertz in 16 bits, so the value sent can be a little below
    // `clockHz`: 1714285 Hz becomes 1714 kHz. A result of 0 is refused.
    const uint32_t khz = std::min<uint32_t>(clockHz / 1000, 65534);
    if (khz == 0) {
        reason = "Cable Frequency " + std::to_string(settings.frequencyHz) + " Hz is below the " + ProbeName() +
                 "'s slowest clock of 1 kHz";
        return 1;
    }
    result = api->SetSpeed(static_cast<uint16_t>(khz));
    if (result != 0) {
        reason = "cannot set the " + ProbeName() + "'s clock to " + std::to_string(khz) + " kHz " + Library(result);
        return 1;
    }
    // Both lines released (high) unless the board keeps them to itself.
    if ((settings.useTrst && (result = api->SetTrst()) != 0) ||
        (settings.useSrst && (result = api->SetReset()) != 0)) {
        reason = "cannot set the " + ProbeName() + "'s TRST and reset lines " + Library(result);
        return 1;
    }
    // Tells the user why the clock differs from the setting: 5 MHz on a 12 MHz base reports 4000
    // kHz and "is not a step"; a setting above `fastest` names that limit instead.
    if (clockHz != settings.frequencyHz) {
        const uint32_t fastest = static_cast<uint32_t>(baseHz / std::max<uint16_t>(minDivider, 1));
        PrintMessage("J-Link cable: TCK " + std::to_string(khz) + " kHz (Frequency " +
                         std::to_string(settings.frequencyHz) + " Hz " +
                         (settings.frequencyHz > fastest ? "is above the probe's fastest, " + Megahertz(fastest)
                                                         : "is not a step of the probe's " + Megahertz(baseHz) +
                                                               " / n") +
                         ")\n",
                     0);
    }
    return 0;
}

// The flush runs while `opened` is still set. Abandon then zeroes what captures still lack, and
// the device is closed before the library is shut down.
void JlinkCable::Close() {
    if (opened && !failed) Flush();
    opened = false;
    queue.Abandon();
    if (deviceOpen) {
        api->Close();
        deviceOpen = false;
    }
    if (initialised) {
        api->Exit();
        initialised = false;
    }
}

// Rounds up: 1 us at 1.5 MHz is 2499999 / 1000000 = 2 clocks. Without a clock set up the answer is
// 0.
int64_t JlinkCable::ClocksForUs(int64_t us) const {
    if (us <= 0 || clockHz == 0) return 0;
    return (us * static_cast<int64_t>(clockHz) + 999999) / 1000000;
}

// With 20000 cycles queued and vectors of 16384 bits, a `keep` of 16384 sends one vector and
// leaves 3616 queued; a `keep` of 0 sends those too.
void JlinkCable::Send(uint64_t keep) {
    // Whole vectors go as soon as they are queued; the rest with `keep` 0.
    while (Usable() && queue.Size() > 0 && (keep == 0 || queue.Size() >= keep)) {
        const uint32_t bits = static_cast<uint32_t>(std::min<uint64_t>(queue.Size(), vectorBits));
        // Read before Take, which moves the head: Deliver needs the number of the vector's first
        // cycle.
        const uint64_t first = queue.Head();
        queue.Take(bits, tmsBuffer.data(), tdiBuffer.data());
        std::memset(tdoBuffer.data(), 0, (bits + 7) / 8);
        const int result =
            api->JtagIo(tmsBuffer.data(), tdiBuffer.data(), tdoBuffer.data(), static_cast<uint16_t>(bits), version);
        ++stats.transfers;
        ++stats.roundTrips;
        stats.cycles += bits;
        stats.bytesOut += 2 * ((bits + 7) / 8);
        stats.bytesIn += (bits + 7) / 8;
        if (result != 0) {
            const bool gone = result == JaylinkApi::kErrIo || result == JaylinkApi::kErrTimeout;
            Fail("the " + ProbeName() + (gone ? " is gone " : " failed a JTAG transfer ") + Library(result));
            return;
        }
        queue.Deliver(first, bits, tdoBuffer.data());
    }
}

// Takes the line call as a member pointer, so that TRST and reset share the usable check and the
// error message.
void JlinkCable::Line(int (JaylinkApi::*call)(), const char* what) {
    if (!Usable()) return;
    const int result = (api.get()->*call)();
    if (result != 0) Fail(std::string("cannot drive the ") + ProbeName() + "'s " + what + " line " + Library(result));
}

// Queued cycles have to run before the line moves, or they would reach the target under the wrong
// TRST level. The library's calls name the level, not the action: Clear drives the line low, which
// asserts it.
void JlinkCable::DriveTrst(bool asserted) {
    Flush();
    Line(asserted ? &JaylinkApi::ClearTrst : &JaylinkApi::SetTrst, "TRST");
}

void JlinkCable::DriveReset(bool asserted) {
    Flush();
    Line(asserted ? &JaylinkApi::ClearReset : &JaylinkApi::SetReset, "reset");
}

void JlinkCable::SleepUs(uint64_t us) {
    if (api != nullptr) api->SleepUs(us);
}

int JlinkCable::Persist(std::string& reason) { return deviceOpen ? api->Persist(reason) : 0; }
