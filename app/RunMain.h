#pragma once
// The program's whole run: banner, command line, setup, command, the final status line and the
// programmer's teardown. Returns the exit status: 0 success, -1 for a bad command line or an
// unknown command letter, kInterruptedStatus after SIGINT or SIGTERM, otherwise the failing
// step's status.
#include <functional>
#include <memory>

#include "cable/JtagCable.h"

// What the shell shows for a run stopped by Ctrl-C.
inline constexpr int kInterruptedStatus = 130;

// Makes the cable in place of the one the FCD file's settings would give (tests, benchmarks);
// empty: the settings decide.
using CableMaker = std::function<std::unique_ptr<JtagCable>()>;

int RunMain(int argc, const char* const argv[], const CableMaker& makeCable = {});
