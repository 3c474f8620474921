#pragma once
// The demo board in a scratch directory of its own for runs of the built tool through a cable
// driver, its files named relative to it (the FCD file board.fcd, the image sim-flash.bin, the
// log sim-board.log) so that runs in two directories print the same; and the comparisons every
// driver's tests make with the in-process board.
#include <cstdint>
#include <string>
#include <vector>

#include "support/DemoBoard.h"
#include "support/RunBinary.h"

#define REQUIRE_DEMO()                                               \
    do {                                                             \
        if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board"; \
    } while (0)

inline const std::string kStop = "*** STOP ***\n";

struct DriverBoard {
    // `example`: the FCD file in examples/ the copy starts from (its image and log renamed).
    explicit DriverBoard(const std::string& name, const std::string& example = "demo.fcd");
    // The cable driver and its clock; the demo flash's 20 us program time given as WriteDelay.
    DriverBoard& On(const std::string& driver, const std::string& frequency);
    DriverBoard& Set(const std::string& section, const std::string& key, const std::string& value);
    RunResult Run(std::vector<std::string> args);
    std::string Log() const { return ReadTextFile(dir.File("sim-board.log")); }
    std::vector<uint8_t> Bytes(const std::string& name) const { return ReadBytes(dir.File(name)); }
    std::vector<uint8_t> Image() const { return Bytes("sim-flash.bin"); }

    ScratchDir dir;
    std::string text;
};

// The board noted no fault in the last run (or the run never reached it).
void ExpectNoBoardFault(const std::string& log);
// Runs the flash-operation command table on the in-process board and on `board` (set up for
// its driver): the same statuses, outputs, files and flash image after every command, no board
// fault, and the written data in the image (in chip order) and read back.
void ExpectCommandTableAsInProcess(DriverBoard& board, const std::string& localName);
// Runs each of `runs` on `local` (the in-process board) and on `board`: the same status (0 for
// every run with `allSucceed`), output and flash image, and no fault on `board`.
void ExpectRunsAsInProcess(DriverBoard& local, DriverBoard& board, const std::vector<std::vector<std::string>>& runs,
                           bool allSucceed);
// R of 64 KiB over an existing keep.bin on `board` fails: status 1, nothing on stderr, no
// SUCCESS, `message` as the line before "*** STOP ***" (with `last` false: anywhere, and the
// output ends with "*** STOP ***"), and keep.bin as it was.
void ExpectReadFailsKeepingTheFile(DriverBoard& board, const std::string& message, bool last = true);
