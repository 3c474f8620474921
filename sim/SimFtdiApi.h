#pragma once
// The libftdi seam over the emulated FT2232H (Driver=ftdi-sim): one emulated device that
// matches by VID:PID, serial, description and index like a real one, on the simulated board
// the FCD file describes (built when the device is opened, saved with its log when it is
// closed). Its clock is the emulation's projected host time.
#include <memory>
#include <string>

#include "cable/FtdiLayout.h"
#include "platform/FtdiApi.h"
#include "sim/SimBoard.h"
#include "sim/SimFt2232h.h"
#include "sim/SimFtdiOptions.h"

class SimFtdiApi : public FtdiApi {
public:
    // The board comes from `fcdPath` when the device is opened; the adapter is wired as `layout`.
    SimFtdiApi(std::string fcdPath, FtdiLayout layout, SimFtdiOptions options);
    // A board built elsewhere (tests); its image and log are saved where the paths say (none
    // when empty).
    SimFtdiApi(std::unique_ptr<SimBoard> board, FtdiLayout layout, SimFtdiOptions options,
               std::string imagePath = {}, std::string logPath = {});
    ~SimFtdiApi() override;

    int New() override;
    void Free() override;
    int SetInterface(Interface which) override;
    int OpenDescIndex(int vid, int pid, const char* description, const char* serial, unsigned index) override;
    int UsbReset() override;
    int SetLatencyTimer(unsigned char ms) override;
    int SetBitmode(unsigned char mask, unsigned char mode) override;
    int TcioFlush() override;
    int WriteData(const uint8_t* data, int size) override;
    int ReadData(uint8_t* data, int size) override;
    std::string ErrorString() override { return error; }
    int UsbClose() override;
    std::vector<FtdiDeviceInfo> ListDevices() override;
    uint64_t NowUs() override;
    void SleepUs(uint64_t us) override;

    // The board and the chip (null before the device is opened and after it is closed).
    SimBoard* Board() { return board.get(); }
    SimFt2232h* Chip() { return chip.get(); }
    // The chip's findings and figures as log lines.
    std::string Report() const;
    // Saves the board's image now when it changed (a failed save fails the run).
    int Persist(std::string& reason) override;

private:
    int Refuse(int code, const char* text);

    std::string fcdPath;
    FtdiLayout layout;
    SimFtdiOptions options;
    std::unique_ptr<SimBoard> board;
    std::unique_ptr<SimFt2232h> chip;
    std::string imagePath;
    std::string logPath;
    std::string error;
    Interface channel = kInterfaceA;
    bool optionsRead = false;
    bool context = false;
    bool open = false;
    bool gone = false;
    uint64_t written = 0;
    uint64_t idleUs = 0;  // the clock while no chip exists
};
