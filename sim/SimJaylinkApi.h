#pragma once
// The libjaylink seam over the emulated J-Link (Driver=jlink-sim): the probes the FCD's
// "Simulator" keys list, any of which opens onto the simulated board the FCD describes (built
// when a probe is opened, saved with its log when it is closed). Its clock is the emulation's
// projected host time.
#include <memory>
#include <string>

#include "platform/JaylinkApi.h"
#include "sim/SimBoard.h"
#include "sim/SimJlink.h"
#include "sim/SimJlinkOptions.h"

class SimJaylinkApi : public JaylinkApi {
public:
    explicit SimJaylinkApi(std::string fcdPath, SimJlinkOptions options = {});
    // A board built elsewhere (tests); its image and log are saved where the paths say (none
    // when empty).
    SimJaylinkApi(std::unique_ptr<SimBoard> board, SimJlinkOptions options, std::string imagePath = {},
                  std::string logPath = {});
    ~SimJaylinkApi() override;

    int Init() override;
    void Exit() override;
    int Scan(std::vector<JaylinkDeviceInfo>& devices) override;
    int Open(size_t index) override;
    void Close() override;
    int GetCaps(uint8_t* caps) override;
    int GetExtendedCaps(uint8_t* caps) override;
    int GetHardwareMajor(int& major) override;
    int GetFreeMemory(uint32_t& bytes) override;
    int GetAvailableInterfaces(uint32_t& interfaces) override;
    int SelectInterface(int interface) override;
    int GetSpeeds(uint32_t& baseHz, uint16_t& minDivider) override;
    int SetSpeed(uint16_t khz) override;
    int JtagIo(const uint8_t* tms, const uint8_t* tdi, uint8_t* tdo, uint16_t bits, int version) override;
    int ClearTrst() override;
    int SetTrst() override;
    int ClearReset() override;
    int SetReset() override;
    std::string ErrorName(int code) override;
    uint64_t NowUs() override;
    void SleepUs(uint64_t us) override;

    SimBoard* Board() { return board.get(); }
    SimJlink* Probe() { return probe.get(); }
    // The probe's findings and figures as log lines.
    std::string Report() const;
    // Saves the board's image now when it changed (a failed save fails the run).
    int Persist(std::string& reason) override;

private:
    // The call's result when the probe is open and attached, else the error it gets.
    int Usable() const;

    std::string fcdPath;
    SimJlinkOptions options;
    std::unique_ptr<SimBoard> board;
    std::unique_ptr<SimJlink> probe;
    std::string imagePath;
    std::string logPath;
    std::string lastError;
    bool optionsRead = false;
    bool context = false;
    bool scanned = false;
    bool gone = false;
    uint64_t calls = 0;
    uint64_t idleUs = 0;  // the clock while no probe is open
};
