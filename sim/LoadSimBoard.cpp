/*
 * Builds a simulated board from an FCD file and writes its flash image and log back. Loading runs
 * as a chain in which each step needs the one before: the settings name the BSDL file and the
 * image, and the board takes over the device and memory made from them. Saving depends on the
 * board's changed flag, which PersistSimBoard clears after a good save and SaveSimBoard only
 * reads.
 */
#include "sim/LoadSimBoard.h"

#include <fstream>
#include <utility>

#include "sim/SimBoardConfig.h"
#include "sim/SimDeviceFromBsdl.h"
#include "sim/SimImage.h"

int LoadSimBoard(const std::string& fcdPath, std::unique_ptr<SimBoard>& board, std::string& imagePath,
                 std::string& logPath, std::string& reason) {
    SimBoardConfig settings;
    if (LoadSimBoardConfig(fcdPath, settings, reason) != 0) return 1;
    SimDeviceDescription device;
    if (LoadSimDeviceFromBsdl(settings.bsdlPath, device, reason) != 0) return 1;
    std::vector<uint8_t> memory;
    // The flash size comes from the settings, so they must be loaded before the image.
    if (LoadFlashImage(settings.imagePath, SimFlashBytes(settings), memory, reason) != 0) return 1;
    if (BuildSimBoard(settings, std::move(device), std::move(memory), board, reason) != 0) return 1;
    // The paths are handed out only once the board is built; after a failure the caller's strings
    // are untouched.
    imagePath = settings.imagePath;
    logPath = settings.logPath;
    return 0;
}

int SaveSimBoard(SimBoard& board, const std::string& imagePath, const std::string& logPath,
                 const std::string& extra) {
    std::string reason;
    int failed = 0;
    // The save comes before the log is written, so that the log can tell of its failure. Without a
    // log path, the return value is the only sign.
    if (!imagePath.empty() && board.FlashChanged() && SaveFlashImage(imagePath, board.FlashMemory(), reason) != 0)
        failed = 1;
    if (!logPath.empty()) {
        // Truncates, so the log holds the latest report only.
        std::ofstream log(logPath, std::ios::trunc);
        log << board.Report() << extra;
        if (failed) log << "image not saved: " << reason << "\n";
    }
    return failed;
}

int PersistSimBoard(SimBoard& board, const std::string& imagePath, std::string& reason) {
    if (imagePath.empty() || !board.FlashChanged()) return 0;
    if (SaveFlashImage(imagePath, board.FlashMemory(), reason) != 0) return 1;
    // Reached only after a good save: a failed one leaves the flash marked as changed, which is
    // what makes the save at close try again.
    board.MarkFlashSaved();
    return 0;
}

int LoadSimDevice(const std::string& fcdPath, bool& optionsRead,
                  const std::function<int(std::string& reason)>& readOptions, std::unique_ptr<SimBoard>& board,
                  std::string& imagePath, std::string& logPath, std::string& reason) {
    if (!optionsRead && !fcdPath.empty()) {
        std::string why;
        if (readOptions(why) != 0) {
            reason = "simulated board: " + why;
            return 1;
        }
        // Set only on success, so a failed read is repeated on the next call.
        optionsRead = true;
    }
    // A board that already exists is kept with its flash contents, and both paths then stay as
    // they are.
    if (!board) {
        std::string why;
        if (LoadSimBoard(fcdPath, board, imagePath, logPath, why) != 0) {
            reason = "simulated board: " + why;
            return 1;
        }
    }
    return 0;
}
