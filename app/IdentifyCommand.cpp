/*
 * Asks the wired flash chip what it is and sets the answer against the FCD file. IdentifyCommand
 * checks the device, then hands a serial flash to IdentifySpi or reads a parallel one through its
 * bus after EnterExtest. Both paths judge a cable failure before they print anything the chip
 * said, then show the identity and either the wiring findings or the suggested section with the
 * differences. Differences are only reported: the status is still 0.
 */
#include "app/IdentifyCommand.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Console.h"
#include "flash/FlashCycleBus.h"
#include "flash/FlashIdentifier.h"
#include "flash/FlashIdentifyReport.h"
#include "flash/SpiFlashSection.h"
#include "flash/SpiWiringCheck.h"
#include "setup/FlashProgrammer.h"

namespace {

// The FCD file's own values of the chip's keys.
FlashSection FileSection(const FlashConfig& config) {
    FlashSection section;
    section.addrWidth = config.addrWidth;
    section.dataWidth = config.dataWidth;
    // kMaxCycles caps the reads from the cycle arrays, whatever count the configuration holds.
    for (int n = 0; n < config.writeCycleCount && n < FlashConfig::kMaxCycles; ++n)
        section.writeCmd.push_back({config.writeAddr[static_cast<size_t>(n)], config.writeData[static_cast<size_t>(n)]});
    for (int n = 0; n < config.eraseCycleCount && n < FlashConfig::kMaxCycles; ++n)
        section.eraseCmd.push_back({config.eraseAddr[static_cast<size_t>(n)], config.eraseData[static_cast<size_t>(n)]});
    for (int n = 0; n < config.readCycleCount && n < FlashConfig::kMaxCycles; ++n)
        section.readCmd.push_back({config.readAddr[static_cast<size_t>(n)], config.readData[static_cast<size_t>(n)]});
    section.eraseDelay = config.eraseDelay;
    for (const EraseBlock& block : config.eraseBlocks) {
        // The first entry without a count or a size ends the layout. The test also has to come
        // before the cast, which would turn a count of -1 into 4294967295 blocks.
        if (block.count <= 0 || block.size == 0) break;
        section.blocks.push_back({static_cast<uint32_t>(block.count), block.size});
    }
    section.poll = config.programming.poll;
    section.program = config.programming.program;
    section.bufferBytes = config.programming.bufferBytes;
    return section;
}

// "1000,1024" for the layout of a serial flash's FCD file.
std::string SpiBlocks(const SpiFlashSettings& settings) {
    std::string text;
    char item[16];
    for (const EraseBlock& block : settings.blocks) {
        std::snprintf(item, sizeof item, "%X", block.size);
        text += (text.empty() ? "" : ",") + std::string(item) + "," + std::to_string(block.count);
    }
    return text;
}

// A serial flash: the wiring check, JEDEC ID and SFDP facts, the [Flash] section for Type=spi
// and how the FCD file differs from it.
int IdentifySpi(FlashProgrammer& p) {
    PrintMessage("\n[Identify]\n", 0);
    SpiOperations& spi = p.spiOperations;
    if (spi.Refused()) return 1;
    spi.Open();
    std::array<uint8_t, 3> id{};
    const std::vector<std::string> findings = CheckSpiWiring(spi.Master(), spi.Flash(), id);
    SpiNorParameters chip;
    std::string reason;
    // SFDP is read only when the wiring check found nothing; otherwise chip keeps its initial
    // values and reason stays empty.
    const bool sfdp = findings.empty() && spi.Flash().ReadParameters(chip, reason) == 0;
    // Closed before any result is judged, so that each return below comes after the close.
    spi.Close();
    if (p.CableFailed() != 0) {
        PrintMessage("JTAG Flash identify failure !\n", 0);
        return 1;
    }
    PrintMessage(FormatSpiIdentity(id, chip), 0);
    if (!findings.empty()) {
        PrintMessage("\n[Wiring check]\n", 0);
        for (const std::string& finding : findings) PrintMessage(finding + "\n", 0);
        PrintMessage("No serial flash answer !\n", 0);
        return 1;
    }
    if (!sfdp) {
        PrintMessage("No SFDP table ! - " + reason + "\n", 0);
        return 1;
    }
    const SpiFlashSettings& file = p.config.spiFlash;
    const std::string section = FormatSpiFlashSection(chip, file.pins);
    PrintMessage("\n" + section, 0);
    PrintMessage("\n[Compared with the FCD file]\n", 0);
    std::vector<std::string> differences;
    const size_t at = section.find("\nBlock=");
    // Takes the text between "Block=" and the end of its line; 7 is the length of the searched
    // text with its line end. With the match at 40 and the next line end at 56, the 9 characters
    // from 47 on are taken, as in "1000,1024".
    const std::string chipBlocks = section.substr(at + 7, section.find('\n', at + 1) - at - 7);
    if (SpiBlocks(file) != chipBlocks)
        differences.push_back("Block: the FCD file says " + (file.blocks.empty() ? "nothing" : SpiBlocks(file)) +
                              ", the chip says " + chipBlocks);
    const bool chipQuad = section.find("\nQuad=1\n") != std::string::npos;
    // Reported one way only: a chip that offers quad reads while the file leaves them off is not
    // listed as a difference.
    if (file.quad && !chipQuad)
        differences.push_back("Quad: the FCD file says 1, the chip says 0 (no quad output read, or WP and HOLD not wired)");
    if (differences.empty()) PrintMessage("The FCD file gives every one of these values as the chip does\n", 0);
    for (const std::string& line : differences) PrintMessage(line + "\n", 0);
    return 0;
}

}  // namespace

int IdentifyCommand(FlashProgrammer& p) {
    if (p.CheckDevice() != 0) return 1;
    if (p.config.spi) return IdentifySpi(p);
    PrintMessage("\n[Identify]\n", 0);
    p.operations.EnterExtest(false, 0);
    FlashCycleBus bus(p.norBus);
    FlashIdentifier identifier(bus, p.config.dataWidth, p.config.addrWidth);
    const FlashIdentity identity = identifier.Run();
    // A lost bus or a failed cable makes the identity meaningless, so it is dropped unprinted.
    if (identifier.lost || p.CableFailed() != 0) {
        PrintMessage("JTAG Flash identify failure !\n", 0);
        return 1;
    }
    p.operations.LeaveExtest();

    PrintMessage(FormatIdentity(identity), 0);
    // Without a CFI answer there are no chip values to build a section from, so the wiring
    // findings take its place and the status is 1.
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
