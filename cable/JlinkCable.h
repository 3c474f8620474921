#pragma once
// The JTAG cable over a SEGGER J-Link through the libjaylink seam. Every TCK cycle is queued as
// TMS and TDI levels and sent with jaylink_jtag_io in vectors as large as the probe's memory
// allows; each call is a round trip that brings the TDO of its cycles, which go to the queued
// captures. TRST and SRST are the probe's own lines.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cable/QueuedProbeCable.h"
#include "cable/UsbProbeSettings.h"
#include "platform/JaylinkApi.h"

class JlinkCable : public QueuedProbeCable {
public:
    // The longest vector one jaylink_jtag_io takes (its length is 16 bits), in whole bytes.
    static constexpr uint32_t kMaxVectorBits = 65528;
    // The vector of a probe that cannot tell its free memory.
    static constexpr uint32_t kDefaultVectorBits = 2048 * 8;
    // The base clock of a probe that cannot tell its speeds.
    static constexpr uint32_t kDefaultBaseHz = 12000000;

    JlinkCable(UsbProbeSettings settings, std::unique_ptr<JaylinkApi> api);
    ~JlinkCable() override;

    int Open(std::string& reason) override;
    void Close() override;
    int64_t ClocksForUs(int64_t us) const override;
    // The emulated device's save of its board's image (a real one keeps nothing).
    int Persist(std::string& reason) override;

    // After Open: the clock set, the vector length, the JTAG command version.
    uint32_t FrequencyHz() const { return clockHz; }
    uint32_t VectorBits() const { return vectorBits; }
    JaylinkApi* Api() { return api.get(); }

private:
    void Transfer(bool all) override { Send(all ? 0 : vectorBits); }
    void DriveTrst(bool asserted) override;
    void DriveReset(bool asserted) override;
    void SleepUs(uint64_t us) override;
    int OpenProbe(std::string& reason);
    int SetUp(std::string& reason);
    std::string ProbeName() const;
    std::string Library(int code) { return "(libjaylink: " + api->ErrorName(code) + ")"; }
    // Sends queued cycles while at least `keep` remain (0: all).
    void Send(uint64_t keep);
    void Line(int (JaylinkApi::*call)(), const char* what);

    std::unique_ptr<JaylinkApi> api;
    JaylinkDeviceInfo probe;
    bool initialised = false;
    bool deviceOpen = false;
    uint32_t clockHz = 0;
    uint32_t vectorBits = kDefaultVectorBits;
    int version = JaylinkApi::kJtagVersion2;
    std::vector<uint8_t> tmsBuffer, tdiBuffer, tdoBuffer;
};
