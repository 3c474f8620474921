/*
 * Runs the simulated board behind the PortIo interface. Open turns the settings, the BSDL
 * description and the image's contents into a board, and that board's presence marks the port as
 * open. SaveImage is the one path back to disk, shared by Persist and Close, and Close drops the
 * board last because the save and the log both read from it.
 */
#include "sim/SimPortIo.h"

#include <fstream>
#include <utility>

#include "sim/SimDeviceFromBsdl.h"
#include "sim/SimImage.h"

// imageShared tests the member image, which is declared before it and so is already set; the
// parameter has been moved from by then.
SimPortIo::SimPortIo(CableConfig cableConfig, std::shared_ptr<SimImageFile> sharedImage)
    : config(std::move(cableConfig)), image(std::move(sharedImage)), imageShared(image != nullptr) {}

SimPortIo::SimPortIo(std::unique_ptr<SimBoard> prebuilt, std::string image, std::string log)
    : board(std::move(prebuilt)), imagePath(std::move(image)), logPath(std::move(log)) {}

SimPortIo::~SimPortIo() { Close(); }

int SimPortIo::Open(std::string& reason) {
    // Covers both a prebuilt board and a second Open.
    if (board) return 0;
    SimBoardConfig settings;
    if (LoadSimBoardConfig(config.fcdPath, settings, reason) != 0) return 1;
    SimDeviceDescription device;
    if (LoadSimDeviceFromBsdl(settings.bsdlPath, device, reason) != 0) return 1;
    if (image == nullptr) image = std::make_shared<SimImageFile>();
    if (!image->IsOpen() && image->Open(settings.imagePath, SimFlashBytes(settings), reason) != 0) return 1;
    std::vector<uint8_t> memory;
    if (image->Load(memory, reason) != 0 ||
        BuildSimBoard(settings, std::move(device), std::move(memory), board, reason) != 0) {
        // Gives back an image this object owns, so that a failed Open does not keep it locked.
        if (!imageShared) image->Close();
        return 1;
    }
    imagePath = settings.imagePath;
    logPath = settings.logPath;
    return 0;
}

int SimPortIo::SaveImage(std::string& reason) {
    if (imagePath.empty() || !board->FlashChanged()) return 0;
    const int result = image != nullptr && image->IsOpen() ? image->Save(board->FlashMemory(), reason)
                                                           : SaveFlashImage(imagePath, board->FlashMemory(), reason);
    if (result != 0) {
        saveError = reason;
        return 1;
    }
    // Reached only after a successful save, so a failed one is tried again by the next Persist or
    // Close.
    board->MarkFlashSaved();
    saveError.clear();
    return 0;
}

int SimPortIo::Persist(std::string& reason) {
    if (!board) return 0;
    return SaveImage(reason);
}

void SimPortIo::Close() {
    // Makes the destructor harmless after an explicit Close.
    if (!board) return;
    std::string reason;
    board->CheckEndState();
    // A failed save leaves the old image; Persist has reported it, the log notes it.
    if (SaveImage(reason) != 0) failed = 1;
    if (!logPath.empty()) {
        std::ofstream log(logPath, std::ios::trunc);
        log << board->Report();
        if (!saveError.empty()) log << "image not saved: " << saveError << "\n";
    }
    board.reset();
    if (image != nullptr && !imageShared) image->Close();
}

std::unique_ptr<PortIo> MakeSimPortIo(const CableConfig& config) { return std::make_unique<SimPortIo>(config); }
