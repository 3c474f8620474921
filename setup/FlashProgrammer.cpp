#include "setup/FlashProgrammer.h"

#include "app/PrintMessage.h"
#include "platform/Pause.h"

FlashProgrammer flashProgrammer;

FlashProgrammer::~FlashProgrammer() {
    PauseMs(100);
    PauseMs(100);
}

int FlashProgrammer::Setup(const std::string& fcdPath) {
    int result = config.ReadFcdFile(fcdPath);
    if (result != 0) return result;
    // The steps after the FCD file (scan chain, pin map, cable) are not part of this build, so
    // the setup cannot complete.
    PrintMessage("Scan chain setup not built yet !\n", 0);
    return 1;
}
