#pragma once
// The USB side of a J-Link: exactly the libjaylink calls the J-Link cable makes, on one context
// and at most one open device, plus a clock and a sleep. Return values follow libjaylink: 0
// (JAYLINK_OK) or a negative JAYLINK_ERR* code, which ErrorName tells in words. The real
// implementation calls libjaylink; the emulated J-Link in sim/ and the tests' fakes implement it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/JaylinkDeviceInfo.h"

class JaylinkApi {
public:
    // libjaylink's values, by number.
    static constexpr int kErr = -1;
    static constexpr int kErrArg = -2;
    static constexpr int kErrTimeout = -4;
    static constexpr int kErrProto = -5;
    static constexpr int kErrNotSupported = -7;
    static constexpr int kErrIo = -8;
    static constexpr int kErrDev = -1000;
    static constexpr int kErrDevNoMemory = -1003;
    static constexpr int kCapGetHwVersion = 1;
    static constexpr int kCapGetSpeeds = 9;
    static constexpr int kCapGetFreeMemory = 11;
    static constexpr int kCapSelectTif = 17;
    static constexpr int kCapGetExtCaps = 31;
    static constexpr int kCapsSize = 4;
    static constexpr int kExtCapsSize = 32;
    static constexpr int kTifJtag = 0;
    static constexpr int kTifSwd = 1;
    static constexpr int kJtagVersion2 = 1;
    static constexpr int kJtagVersion3 = 2;

    JaylinkApi() = default;
    JaylinkApi(const JaylinkApi&) = delete;
    JaylinkApi& operator=(const JaylinkApi&) = delete;
    virtual ~JaylinkApi() = default;

    // jaylink_init; Exit (jaylink_exit, closing a device left open) is safe after any outcome.
    virtual int Init() = 0;
    virtual void Exit() = 0;
    // jaylink_discovery_scan over USB, then jaylink_get_devices with each one's serial number
    // (and, beside libjaylink, its node and whether this user may open it).
    virtual int Scan(std::vector<JaylinkDeviceInfo>& devices) = 0;
    // jaylink_open of the `index`-th device Scan listed.
    virtual int Open(size_t index) = 0;
    virtual void Close() = 0;
    // jaylink_get_caps (kCapsSize bytes) and jaylink_get_extended_caps (kExtCapsSize bytes).
    virtual int GetCaps(uint8_t* caps) = 0;
    virtual int GetExtendedCaps(uint8_t* caps) = 0;
    // jaylink_get_hardware_version's major version.
    virtual int GetHardwareMajor(int& major) = 0;
    virtual int GetFreeMemory(uint32_t& bytes) = 0;
    // jaylink_get_available_interfaces (bit n: interface n), jaylink_select_interface.
    virtual int GetAvailableInterfaces(uint32_t& interfaces) = 0;
    virtual int SelectInterface(int interface) = 0;
    // jaylink_get_speeds: base frequency in Hz and the smallest divider; jaylink_set_speed in kHz.
    virtual int GetSpeeds(uint32_t& baseHz, uint16_t& minDivider) = 0;
    virtual int SetSpeed(uint16_t khz) = 0;
    // jaylink_jtag_io: `bits` cycles, TMS and TDI from the buffers, TDO into `tdo`.
    virtual int JtagIo(const uint8_t* tms, const uint8_t* tdi, uint8_t* tdo, uint16_t bits, int version) = 0;
    // jaylink_jtag_clear_trst / set_trst, jaylink_clear_reset / set_reset (clear: line low).
    virtual int ClearTrst() = 0;
    virtual int SetTrst() = 0;
    virtual int ClearReset() = 0;
    virtual int SetReset() = 0;
    // jaylink_strerror of a code.
    virtual std::string ErrorName(int code) = 0;

    // Not libjaylink: a monotonic clock in microseconds, and a sleep on it.
    virtual uint64_t NowUs() = 0;
    virtual void SleepUs(uint64_t us) = 0;
    // Not libjaylink:
    // makes what the device keeps beyond the run last (an emulation saves its board's flash
    // image). 0, or non-zero with a one-line reason. A real device keeps nothing.
    virtual int Persist(std::string& reason) {
        (void)reason;
        return 0;
    }
};
