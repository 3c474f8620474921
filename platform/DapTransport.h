#pragma once
// The USB side of a CMSIS-DAP probe: its packets, whole, over the v2 bulk endpoints (libusb-1.0)
// or v1 HID reports (hidapi), plus a clock and a sleep. Results: 0 or a byte count on success,
// negative on failure (the k* codes below), ErrorString() telling why. The real implementation
// is in platform/UsbDapTransport; the emulated probe in sim/ and the tests' fakes implement it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DapProbeInfo.h"

class DapTransport {
public:
    static constexpr int kError = -1;
    static constexpr int kNoAccess = -3;  // the user may not open it
    static constexpr int kGone = -4;      // the probe went away
    static constexpr int kBusy = -6;      // another program holds it

    DapTransport() = default;
    DapTransport(const DapTransport&) = delete;
    DapTransport& operator=(const DapTransport&) = delete;
    virtual ~DapTransport() = default;

    // The CMSIS-DAP probes connected: with vid and pid 0 every probe whose product or interface
    // string contains "CMSIS-DAP", else those with these IDs. A probe with both transports is
    // listed once, as v2.
    virtual int List(uint16_t vid, uint16_t pid, std::vector<DapProbeInfo>& probes) = 0;
    // Opens the `index`-th probe of the last List.
    virtual int Open(size_t index) = 0;
    virtual void Close() = 0;
    // The packet size DAP_Info told (HID reports are that long).
    virtual void SetPacketSize(size_t bytes) = 0;
    // Sends one packet; the bytes sent, or negative.
    virtual int Write(const uint8_t* data, size_t size) = 0;
    // Receives one packet within `timeoutMs`: its length, 0 when none came, or negative.
    virtual int Read(uint8_t* data, size_t size, int timeoutMs) = 0;
    virtual std::string ErrorString() = 0;

    // A monotonic clock in microseconds, and a sleep on it.
    virtual uint64_t NowUs() = 0;
    virtual void SleepUs(uint64_t us) = 0;
    // Makes what the device keeps beyond the run last (an emulation saves its board's flash
    // image). 0, or non-zero with a one-line reason. A real device keeps nothing.
    virtual int Persist(std::string& reason) {
        (void)reason;
        return 0;
    }
};
