#pragma once
// The one object that ties the tool together: it owns the FCD settings and, as the subsystems
// arrive, the cable, the scan chain and the flash pin map. Constructed before main, torn down
// after main returns.
#include <string>

#include "setup/FlashConfig.h"

class FlashProgrammer {
public:
    FlashProgrammer() = default;
    FlashProgrammer(const FlashProgrammer&) = delete;
    FlashProgrammer& operator=(const FlashProgrammer&) = delete;
    // Teardown: runs once at process exit, whatever the outcome, with its two 100 ms pauses.
    ~FlashProgrammer();

    // Readies the programmer for a command, starting from the FCD file. Returns 0 when ready,
    // otherwise the non-zero status of the first failing step, which printed its reason.
    int Setup(const std::string& fcdPath);

    FlashConfig config;
};

extern FlashProgrammer flashProgrammer;
