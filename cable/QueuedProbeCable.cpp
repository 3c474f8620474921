#include "cable/QueuedProbeCable.h"

#include <algorithm>
#include <utility>

#include "base/Console.h"

QueuedProbeCable::QueuedProbeCable(const char* probeKind, UsbProbeSettings probeSettings)
    : settings(std::move(probeSettings)), kind(probeKind) {}

void QueuedProbeCable::ClockTms(uint32_t tmsBits, int count, bool tdi) {
    if (!Usable() || count <= 0) return;
    queue.Clock(tmsBits, std::min(count, 32), tdi);
    Transfer(false);
}

void QueuedProbeCable::Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) {
    if (count <= 0) return;
    if (!Usable()) {
        // A capture that will never come reads as zeros, never as stale data.
        if (tdo != nullptr)
            for (int bit = 0; bit < count; ++bit) tdo[bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
        return;
    }
    ++stats.scans;
    queue.Shift(count, tdi, tdo, exitOnLast);
    Transfer(false);
}

void QueuedProbeCable::Idle(int count) {
    if (!Usable() || count <= 0) return;
    queue.Idle(count);
    Transfer(false);
}

void QueuedProbeCable::PulseTrst() {
    if (!Usable() || !settings.useTrst) return;
    DriveTrst(true);
    SleepUs(1000);
    DriveTrst(false);
    SleepUs(1000);
}

void QueuedProbeCable::Release() {
    if (!Usable()) return;
    queue.Clock(0xFF, 8, true);  // Test-Logic-Reset
    Flush();
}

void QueuedProbeCable::ResetControl(int value, bool atOpen) {
    if (atOpen && !opened) {
        // The set-up value comes before Open: it is driven once the probe is open.
        openResetValue = value;
        return;
    }
    if (!Usable() || !settings.useSrst) return;
    DriveReset(value != 0);
}

void QueuedProbeCable::Pause(int ms) {
    Flush();
    if (ms > 0) SleepUs(static_cast<uint64_t>(ms) * 1000);
}

int QueuedProbeCable::Flush() {
    Transfer(true);
    return failed ? 1 : 0;
}

void QueuedProbeCable::Fail(const std::string& reason) {
    if (failed) return;
    failed = true;
    failure = reason;
    DropPending();
    queue.Abandon();
    if (opened && !opening) PrintMessage("\n" + std::string(kind) + " JTAG cable failure: " + reason + " !\n", 0);
}

std::string QueuedProbeCable::SeeingHint() {
    return std::string("; a user who is not root needs ") + kUdevRule + " installed to see the probe";
}

std::string QueuedProbeCable::NoPermission(const std::string& probeName, const std::string& node) {
    return "no permission to open the " + probeName + (node.empty() ? "" : " at " + node) + "; install " + kUdevRule +
           " from the bsrflash sources into /etc/udev/rules.d and plug it in again, or run as root";
}
