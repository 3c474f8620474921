#pragma once
// The CMSIS-DAP transport over the emulated probe (Driver=cmsis-dap-sim): one probe, v2 or v1 as
// the FCD's "Simulator" keys say, on the simulated board the FCD describes (built when the
// probes are listed, saved with its log when the probe is closed), with the failures those keys
// ask for. Its clock is the emulation's projected host time.
#include <memory>
#include <string>

#include "platform/DapTransport.h"
#include "sim/SimBoard.h"
#include "sim/SimDapOptions.h"
#include "sim/SimDapProbe.h"

class SimDapTransport : public DapTransport {
public:
    explicit SimDapTransport(std::string fcdPath, SimDapOptions options = {});
    // A board built elsewhere (tests); its image and log are saved where the paths say (none
    // when empty).
    SimDapTransport(std::unique_ptr<SimBoard> board, SimDapOptions options, std::string imagePath = {},
                    std::string logPath = {});
    ~SimDapTransport() override;

    int List(uint16_t vid, uint16_t pid, std::vector<DapProbeInfo>& probes) override;
    int Open(size_t index) override;
    void Close() override;
    void SetPacketSize(size_t bytes) override { packetSize = bytes; }
    int Write(const uint8_t* data, size_t size) override;
    int Read(uint8_t* data, size_t size, int timeoutMs) override;
    std::string ErrorString() override { return error; }
    uint64_t NowUs() override;
    void SleepUs(uint64_t us) override;

    SimBoard* Board() { return board.get(); }
    SimDapProbe* Probe() { return probe.get(); }
    // The probe's findings and figures as log lines.
    std::string Report() const;
    // Saves the board's image now when it changed (a failed save fails the run).
    int Persist(std::string& reason) override;

private:
    int Refuse(int code, const std::string& text) {
        error = text;
        return code;
    }

    std::string fcdPath;
    SimDapOptions options;
    std::unique_ptr<SimBoard> board;
    std::unique_ptr<SimDapProbe> probe;
    std::string imagePath;
    std::string logPath;
    std::string error;
    bool optionsRead = false;
    bool listed = false;
    bool gone = false;
    bool shortSent = false;  // the one short answer went out
    size_t packetSize = 64;
    uint64_t packets = 0;
    uint64_t idleUs = 0;  // the clock while no probe is open
    std::vector<uint8_t> answer;
};
