#pragma once
// The JTAG cable over a SEGGER J-Link through the libjaylink seam. Every TCK cycle is queued as
// TMS and TDI levels and sent with jaylink_jtag_io in vectors as large as the probe's memory
// allows; each call is a round trip that brings the TDO of its cycles, which go to the queued
// captures. TRST and SRST are the probe's own lines. Any failure is sticky: later calls do
// nothing and Flush reports it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cable/JtagBitQueue.h"
#include "cable/JtagCable.h"
#include "cable/ProbeStats.h"
#include "cable/UsbProbeSettings.h"
#include "platform/JaylinkApi.h"

class JlinkCable : public JtagCable {
public:
    // The longest vector one jaylink_jtag_io takes (its length is 16 bits), in whole bytes.
    static constexpr uint32_t kMaxVectorBits = 65528;
    // The vector of a probe that cannot tell its free memory.
    static constexpr uint32_t kDefaultVectorBits = 2048 * 8;
    // The base clock of a probe that cannot tell its speeds.
    static constexpr uint32_t kDefaultBaseHz = 12000000;
    static constexpr const char* kUdevRule = "udev/60-bsrflash-probes.rules";
    // A walk queues this many captured scans per flush: several full vectors of them.
    static constexpr int kCaptureWindow = 1024;

    JlinkCable(UsbProbeSettings settings, std::unique_ptr<JaylinkApi> api);
    ~JlinkCable() override;

    int Open(std::string& reason) override;
    void Close() override;
    void ClockTms(uint32_t tmsBits, int count, bool tdi) override;
    void Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) override;
    void Idle(int count) override;
    int64_t ClocksForUs(int64_t us) const override;
    void PulseTrst() override;
    void Release() override;
    void ResetControl(int value, bool atOpen) override;
    void Pause(int ms) override;
    int Flush() override;
    int Failed() const override { return failed ? 1 : 0; }
    // The emulated device's save of its board's image (a real one keeps nothing).
    int Persist(std::string& reason) override;
    int CaptureWindow() const override { return kCaptureWindow; }

    // After Open: the clock set, the vector length, the JTAG command version.
    uint32_t FrequencyHz() const { return clockHz; }
    uint32_t VectorBits() const { return vectorBits; }
    const ProbeStats& Stats() const { return stats; }
    const std::string& FailureReason() const { return failure; }
    JaylinkApi* Api() { return api.get(); }

private:
    int OpenProbe(std::string& reason);
    int SetUp(std::string& reason);
    std::string ProbeName() const;
    std::string Library(int code) { return "(libjaylink: " + api->ErrorName(code) + ")"; }
    // Sends queued cycles while at least `keep` remain (0: all).
    void Send(uint64_t keep);
    void Line(int (JaylinkApi::*call)(), const char* what);
    void Fail(const std::string& reason);
    bool Usable() const { return opened && !failed; }

    UsbProbeSettings settings;
    std::unique_ptr<JaylinkApi> api;
    JtagBitQueue queue;
    ProbeStats stats;
    JaylinkDeviceInfo probe;
    bool initialised = false;
    bool deviceOpen = false;
    bool opened = false;
    bool failed = false;
    bool opening = false;  // failures during Open are its reason, not a message
    std::string failure;
    int openResetValue = -1;
    uint32_t clockHz = 0;
    uint32_t vectorBits = kDefaultVectorBits;
    int version = JaylinkApi::kJtagVersion2;
    std::vector<uint8_t> tmsBuffer, tdiBuffer, tdoBuffer;
};
