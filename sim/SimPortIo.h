#pragma once
// The "sim" port back end: the simulated board in the same process. Open builds the board from
// the FCD file (sections "Chain", "Flash", "Simulator"), its BSDL file and the flash image, which
// stays locked until Close; Persist and Close write the image back when it changed, Close the log
// when one is named.
#include <memory>
#include <string>

#include "platform/PortIo.h"
#include "cable/CableConfig.h"
#include "sim/SimBoard.h"
#include "sim/SimImageFile.h"

class SimPortIo : public PortIo {
public:
    // With `image`, the image is the caller's (a server holds it locked across its clients): Open
    // opens it when it is not open yet, and Close leaves it open. Without, Close gives it back.
    explicit SimPortIo(CableConfig cableConfig, std::shared_ptr<SimImageFile> image = nullptr);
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
    // Saves the image now when the flash changed.
    int Persist(std::string& reason) override;
    int Failed() const override { return failed; }

    // The board, or null before Open.
    SimBoard* Board() { return board.get(); }
    // Why the last save failed (empty when none did).
    const std::string& SaveError() const { return saveError; }

private:
    int SaveImage(std::string& reason);

    CableConfig config;
    std::shared_ptr<SimImageFile> image;
    bool imageShared = false;
    std::unique_ptr<SimBoard> board;
    std::string imagePath;
    std::string logPath;
    std::string saveError;
    int failed = 0;
};

std::unique_ptr<PortIo> MakeSimPortIo(const CableConfig& config);
