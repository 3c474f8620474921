#pragma once
// The libgpiod seam over an emulated GPIO chip (Driver=gpio-sim) whose lines are wired to the
// simulated board's TAP as the Cable keys say: TCK, TMS, TDI and TRST drive the board edge by
// edge, TDO reads it, SRST is counted (the board has no reset line). The board comes from the
// FCD file when the chip is opened and is saved with its log when it is closed; each line call
// costs 1 us of the board's time, sleeps move it on, and the log ends with "gpio summary:".
#include <memory>
#include <string>
#include <vector>

#include "cable/GpioSettings.h"
#include "platform/GpioApi.h"
#include "sim/SimBoard.h"
#include "sim/SimGpioOptions.h"

class SimGpioApi : public GpioApi {
public:
    static constexpr uint64_t kCallUs = 1;

    SimGpioApi(std::string fcdPath, GpioSettings wiring);
    ~SimGpioApi() override { CloseChip(); }

    int OpenChip(const std::string& name) override;
    unsigned NumLines() override { return open ? options.lines : 0; }
    bool LineIsUsed(unsigned offset, std::string& consumer) override;
    int RequestLines(std::span<const unsigned> outputs, std::span<const int> levels, unsigned input,
                     const std::string& consumer) override;
    int SetOutputs(std::span<const int> levels) override;
    int GetInput() override;
    void ReleaseLines() override { requested.clear(); }
    void CloseChip() override;
    std::string ErrorString() override { return error; }
    void SleepUs(uint64_t us) override;

    SimBoard* Board() { return board.get(); }
    std::string Report() const;
    // Saves the board's image now when it changed (a failed save fails the run).
    int Persist(std::string& reason) override;

private:
    int Refuse(const char* text);
    // Level of line `offset` as the outputs leave it (-1 when it is no output).
    int Level(int offset) const;
    bool Gone();

    std::string fcdPath;
    GpioSettings wiring;
    SimGpioOptions options;
    std::unique_ptr<SimBoard> board;
    std::string imagePath, logPath;
    std::string error;
    bool open = false;
    std::vector<unsigned> requested;  // the outputs, in request order
    std::vector<int> current;         // their levels
    int input = -1;
    uint64_t nowUs = 0;
    uint64_t sets = 0, gets = 0, pauseUs = 0, srstAssertions = 0, calls = 0;
};
