#pragma once
// The simulated board as an FCD file describes it (sections "Chain", "Flash", "Simulator"), and
// its log: what the in-process back ends build at open and write at close.
#include <functional>
#include <memory>
#include <string>

#include "sim/SimBoard.h"

// Builds the board from the FCD, its BSDL file and its flash image; `imagePath` and `logPath`
// receive where to save them. Returns 0, or 1 with a reason.
int LoadSimBoard(const std::string& fcdPath, std::unique_ptr<SimBoard>& board, std::string& imagePath,
                 std::string& logPath, std::string& reason);
// What an emulated USB probe does when first listed: reads its own keys of the FCD's "Simulator"
// section once (`readOptions`; not without an FCD) and builds the board unless it has one.
// Returns 0, or 1 with "simulated board: " and the reason.
int LoadSimDevice(const std::string& fcdPath, bool& optionsRead,
                  const std::function<int(std::string& reason)>& readOptions, std::unique_ptr<SimBoard>& board,
                  std::string& imagePath, std::string& logPath, std::string& reason);
// Saves the image when it changed (a failure is noted in the log only) and writes the board's
// report, then `extra` (whole lines), to `logPath` when it is not empty. Returns 0, or 1 when
// the image could not be saved.
int SaveSimBoard(SimBoard& board, const std::string& imagePath, const std::string& logPath,
                 const std::string& extra);
// Saves the image now when it changed since the last save, so that a failed save fails the run.
// Returns 0, or 1 with a reason; the image then keeps its old contents, and the save at close
// tries again and notes the failure in the log.
int PersistSimBoard(SimBoard& board, const std::string& imagePath, std::string& reason);
