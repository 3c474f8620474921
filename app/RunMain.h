#pragma once
// The program's whole run: banner, command line, setup, command, the final status line and the
// programmer's teardown. Returns the exit status: 0 success, -1 for a bad command line or an
// unknown command letter, otherwise the failing step's status.
#include <functional>
#include <memory>

#include "platform/PortIo.h"

// Makes the cable's port back end in place of the one the FCD file's settings would give
// (tests, benchmarks); empty: the settings decide.
using PortIoMaker = std::function<std::unique_ptr<PortIo>()>;

int RunMain(int argc, const char* const argv[], const PortIoMaker& cableBackEnd = {});
