#pragma once
// The "sim" port back end: the simulated board in the same process. Open builds the board from
// the FCD file (sections "Chain", "Flash", "Simulator"), its BSDL file and the flash image;
// Close writes the image back when it changed, and the log when one is named.
#include <memory>
#include <string>

#include "platform/PortIo.h"
#include "cable/CableConfig.h"
#include "sim/SimBoard.h"

class SimPortIo : public PortIo {
public:
    explicit SimPortIo(CableConfig cableConfig);
    // A board built elsewhere (tests): Open succeeds at once; Close saves to `imagePath` (when
    // not empty) and writes the log to `logPath` (when not empty).
    SimPortIo(std::unique_ptr<SimBoard> prebuilt, std::string imagePath, std::string logPath);
    SimPortIo(const SimPortIo&) = delete;
    SimPortIo& operator=(const SimPortIo&) = delete;
    ~SimPortIo() override;

    int Open(std::string& reason) override;
    void Close() override;
    void Write(uint16_t address, uint8_t value) override {
        if (board) board->Write(address, value);
    }
    uint8_t Read(uint16_t address) override { return board ? board->Read(address) : 0xFF; }
    void Pause(int ms) override {
        if (board) board->Pause(ms);
    }
    int Failed() const override { return failed; }

    // The board, or null before Open.
    SimBoard* Board() { return board.get(); }

private:
    CableConfig config;
    std::unique_ptr<SimBoard> board;
    std::string imagePath;
    std::string logPath;
    int failed = 0;
};

std::unique_ptr<PortIo> MakeSimPortIo(const CableConfig& config);
