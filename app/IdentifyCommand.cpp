#include "app/IdentifyCommand.h"

#include <string>
#include <vector>

#include "base/Console.h"
#include "flash/FlashCycleBus.h"
#include "flash/FlashIdentifier.h"
#include "flash/FlashIdentifyReport.h"
#include "setup/FlashProgrammer.h"

namespace {

// The FCD file's own values of the chip's keys.
FlashSection FileSection(const FlashConfig& config) {
    FlashSection section;
    section.addrWidth = config.addrWidth;
    section.dataWidth = config.dataWidth;
    for (int n = 0; n < config.writeCycleCount && n < FlashConfig::kMaxCycles; ++n)
        section.writeCmd.push_back({config.writeAddr[static_cast<size_t>(n)], config.writeData[static_cast<size_t>(n)]});
    for (int n = 0; n < config.eraseCycleCount && n < FlashConfig::kMaxCycles; ++n)
        section.eraseCmd.push_back({config.eraseAddr[static_cast<size_t>(n)], config.eraseData[static_cast<size_t>(n)]});
    for (int n = 0; n < config.readCycleCount && n < FlashConfig::kMaxCycles; ++n)
        section.readCmd.push_back({config.readAddr[static_cast<size_t>(n)], config.readData[static_cast<size_t>(n)]});
    section.eraseDelay = config.eraseDelay;
    for (const EraseBlock& block : config.eraseBlocks) {
        if (block.count <= 0 || block.size == 0) break;
        section.blocks.push_back({static_cast<uint32_t>(block.count), block.size});
    }
    section.poll = config.programming.poll;
    section.program = config.programming.program;
    section.bufferBytes = config.programming.bufferBytes;
    return section;
}

}  // namespace

int IdentifyCommand(FlashProgrammer& p) {
    if (p.CheckDevice() != 0) return 1;
    PrintMessage("\n[Identify]\n", 0);
    p.operations.EnterExtest(false, 0);
    FlashCycleBus bus(p.norBus);
    FlashIdentifier identifier(bus, p.config.dataWidth, p.config.addrWidth);
    const FlashIdentity identity = identifier.Run();
    if (identifier.lost || p.CableFailed() != 0) {
        PrintMessage("JTAG Flash identify failure !\n", 0);
        return 1;
    }
    p.operations.LeaveExtest();

    PrintMessage(FormatIdentity(identity), 0);
    if (!identity.cfiAnswered) {
        PrintMessage("\n[Wiring check]\n", 0);
        for (const std::string& finding : WiringCheck(identity)) PrintMessage(finding + "\n", 0);
        PrintMessage("No CFI answer !\n", 0);
        return 1;
    }
    const FlashSection chip = SuggestFlashSection(identity);
    PrintMessage("\n" + FormatFlashSection(chip, identity.cfi.commandSet), 0);
    PrintMessage("\n[Compared with the FCD file]\n", 0);
    const std::vector<std::string> differences = CompareFlashSections(FileSection(p.config), chip);
    if (differences.empty()) PrintMessage("The FCD file gives every one of these values as the chip does\n", 0);
    for (const std::string& line : differences) PrintMessage(line + "\n", 0);
    return 0;
}
