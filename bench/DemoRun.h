#pragma once
// Runs of the real programmer object on the demo board, in-process (inside a forked child, so
// that every run starts from a freshly constructed programmer).
#include <memory>
#include <string>

#include "platform/PortIo.h"

class FlashProgrammer;

// The programmer of the run, made on first use (in the child); its teardown runs at exit.
FlashProgrammer& DemoProgrammer();

// Sets the programmer up from `fcdPath` with `port` as its cable's back end, in the folder of
// the FCD copy (where the BSDL temporary files go). Returns the setup's status.
int SetupDemo(const std::string& fcdPath, std::unique_ptr<PortIo> port);

// The simulated board of the demo FCD as a port back end (not opened yet).
std::unique_ptr<PortIo> MakeDemoBoard(const std::string& fcdPath);
