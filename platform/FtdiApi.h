#pragma once
// The USB side of an FTDI cable: exactly the libftdi1 calls the MPSSE cable makes, one object per
// device context, plus the few OS services it needs beside them (the FTDI devices the system
// sees, a clock, a sleep). Return values follow libftdi: 0 or a byte count on success, negative
// on failure, with ErrorString() telling why. The real implementation calls libftdi1; the
// emulated FT2232H in sim/ and the tests' fakes implement it too.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FtdiDeviceInfo.h"

class FtdiApi {
public:
    // libftdi's bit modes and interfaces, by value.
    static constexpr unsigned char kBitmodeReset = 0x00;
    static constexpr unsigned char kBitmodeMpsse = 0x02;
    enum Interface : int { kInterfaceAny = 0, kInterfaceA = 1, kInterfaceB = 2, kInterfaceC = 3, kInterfaceD = 4 };
    // libftdi's error of ftdi_usb_open_desc_index when no device matches.
    static constexpr int kOpenNotFound = -3;
    // ... when the device was found but could not be opened, and when it could not be claimed.
    static constexpr int kOpenFailed = -4;
    static constexpr int kOpenClaimFailed = -5;

    FtdiApi() = default;
    FtdiApi(const FtdiApi&) = delete;
    FtdiApi& operator=(const FtdiApi&) = delete;
    virtual ~FtdiApi() = default;

    // ftdi_new: 0, or negative when no context can be had. Free (ftdi_free) is safe after any
    // outcome and more than once.
    virtual int New() = 0;
    virtual void Free() = 0;
    virtual int SetInterface(Interface which) = 0;
    virtual int OpenDescIndex(int vid, int pid, const char* description, const char* serial, unsigned index) = 0;
    virtual int UsbReset() = 0;
    virtual int SetLatencyTimer(unsigned char ms) = 0;
    virtual int SetBitmode(unsigned char mask, unsigned char mode) = 0;
    virtual int TcioFlush() = 0;
    // Bytes accepted, or negative. Blocks until the chip took them.
    virtual int WriteData(const uint8_t* data, int size) = 0;
    // Bytes that have arrived (0: nothing yet), or negative.
    virtual int ReadData(uint8_t* data, int size) = 0;
    virtual std::string ErrorString() = 0;
    virtual int UsbClose() = 0;

    // Not libftdi: the USB devices the OS sees (the cable picks the FTDI ones for its message
    // that no device matched), and whether this user may open each.
    virtual std::vector<FtdiDeviceInfo> ListDevices() = 0;
    // Not libftdi: a monotonic clock in microseconds, and a sleep on it.
    virtual uint64_t NowUs() = 0;
    virtual void SleepUs(uint64_t us) = 0;
    // Not libftdi:
    // makes what the device keeps beyond the run last (an emulation saves its board's flash
    // image). 0, or non-zero with a one-line reason. A real device keeps nothing.
    virtual int Persist(std::string& reason) {
        (void)reason;
        return 0;
    }
};
