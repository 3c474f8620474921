#include "sim/SimPortIo.h"

#include <fstream>
#include <utility>

#include "sim/SimDeviceFromBsdl.h"
#include "sim/SimImage.h"

SimPortIo::SimPortIo(CableConfig cableConfig) : config(std::move(cableConfig)) {}

SimPortIo::SimPortIo(std::unique_ptr<SimBoard> prebuilt, std::string image, std::string log)
    : board(std::move(prebuilt)), imagePath(std::move(image)), logPath(std::move(log)) {}

SimPortIo::~SimPortIo() { Close(); }

int SimPortIo::Open(std::string& reason) {
    if (board) return 0;
    SimBoardConfig settings;
    if (LoadSimBoardConfig(config.fcdPath, settings, reason) != 0) return 1;
    SimDeviceDescription device;
    if (LoadSimDeviceFromBsdl(settings.bsdlPath, device, reason) != 0) return 1;
    std::vector<uint8_t> memory;
    if (LoadFlashImage(settings.imagePath, settings.flash.SizeBytes(), memory, reason) != 0) return 1;
    if (BuildSimBoard(settings, std::move(device), std::move(memory), board, reason) != 0) return 1;
    imagePath = settings.imagePath;
    logPath = settings.logPath;
    return 0;
}

void SimPortIo::Close() {
    if (!board) return;
    std::string reason;
    board->CheckEndState();
    // The board is silent: a failed save leaves the old image and is noted in the log only.
    if (!imagePath.empty() && board->Flash().Changed() &&
        SaveFlashImage(imagePath, board->Flash().Memory(), reason) != 0)
        failed = 1;
    if (!logPath.empty()) {
        std::ofstream log(logPath, std::ios::trunc);
        log << board->Report();
        if (failed) log << "image not saved: " << reason << "\n";
    }
    board.reset();
}

std::unique_ptr<PortIo> MakeSimPortIo(const CableConfig& config) { return std::make_unique<SimPortIo>(config); }
