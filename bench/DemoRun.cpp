/*
 * Sets up one process-wide programmer over a port the caller supplies, and builds the simulated
 * board that can serve as that port.
 */
#include "DemoRun.h"

#include <unistd.h>

#include "cable/BitBangCable.h"
#include "setup/FlashProgrammer.h"
#include "sim/SimPortIo.h"

FlashProgrammer& DemoProgrammer() {
    static FlashProgrammer programmer;
    return programmer;
}

int SetupDemo(const std::string& fcdPath, std::unique_ptr<PortIo> port) {
    // Needs an absolute path: it is used again after chdir, when a relative one would resolve
    // against the new folder.
    const std::string dir = fcdPath.substr(0, fcdPath.find_last_of('/'));
    if (chdir(dir.c_str()) != 0) return -1;
    DemoProgrammer().SetCable(std::make_unique<BitBangCable>(std::move(port)));
    return DemoProgrammer().Setup(fcdPath);
}

std::unique_ptr<PortIo> MakeDemoBoard(const std::string& fcdPath) {
    CableConfig config;
    config.driver = CableDriver::Sim;
    config.fcdPath = fcdPath;
    return MakeSimPortIo(config);
}
