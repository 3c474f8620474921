#include "app/IdentifyCommand.h"

#include <array>
#include <cstdio>
#include <string>

#include "app/PrintMessage.h"
#include "flash/FlashIdentifier.h"
#include "flash/FlashIdentifyReport.h"
#include "flash/FlashWordBus.h"
#include "platform/PortIo.h"
#include "setup/FlashProgrammer.h"

namespace {

// Single bus cycles through the programmer's chain, each a few full-chain scans; in debug mode
// every address driven and word read is printed.
class ProgrammerWordBus : public FlashWordBus {
public:
    explicit ProgrammerWordBus(FlashProgrammer& programmer) : p(programmer) {}

    void Write(uint32_t address, uint32_t value) override {
        DataDrivers(true);
        p.pinMap.SetAddress(address);
        DriveWord(value);
        Strobes(0, 1, 0);
        Scan(false);
        Strobes(0, 1, 1);
        Scan(false);
        Note("Write", address, value);
    }

    uint32_t Read(uint32_t address) override {
        if (driversOn) {  // the device lets go of the data lines before the flash drives them
            DataDrivers(false);
            Scan(false);
        }
        p.pinMap.SetAddress(address);
        Strobes(0, 0, 1);
        Scan(false);
        Scan(true);
        const uint32_t value = SampleWord();
        Strobes(0, 1, 1);
        Scan(false);
        Note("Read ", address, value);
        return value;
    }

    uint32_t DriveAndSample(uint32_t value) override {
        Strobes(1, 1, 1);
        DataDrivers(true);
        DriveWord(value);
        Scan(false);
        Scan(true);
        const uint32_t read = SampleWord();
        char line[96];
        std::snprintf(line, sizeof line, "Drive data 0x%08X, pins read 0x%08X\n", value, read);
        PrintMessage(line, 1);
        return read;
    }

    bool Lost() override {
        const PortIo* io = p.cable.Io();
        return io != nullptr && io->Failed() != 0;
    }

private:
    void Scan(bool capture) {
        p.cable.ScanDr(p.chain.totalCells, p.chain.driveBits.data(), capture ? p.chain.captureBits.data() : nullptr);
    }
    void Strobes(int cs, int rd, int wr) {
        const std::array<std::pair<BsdlPin*, int>, 3> strobes{{{p.pinMap.csPin, cs}, {p.pinMap.rdPin, rd}, {p.pinMap.wrPin, wr}}};
        for (const auto& [pin, level] : strobes) {
            if (pin == nullptr) continue;
            pin->SetOutputEnable(1);
            pin->DriveOutput(level);
        }
    }
    void DataDrivers(bool on) {
        for (int j = 0; j < 8 * p.pinMap.dataWidth && j < FlashPinMap::kMaxLines; ++j)
            if (BsdlPin* pin = p.pinMap.dataPins[static_cast<size_t>(j)]; pin != nullptr) pin->SetOutputEnable(on ? 1 : 0);
        driversOn = on;
    }
    void DriveWord(uint32_t value) {
        const std::array<uint8_t, 4> word{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        p.pinMap.DriveData(word.data());
    }
    uint32_t SampleWord() {
        std::array<uint8_t, 4> word{};
        p.pinMap.SampleData(word.data());
        return word[0] | (uint32_t{word[1]} << 8) | (uint32_t{word[2]} << 16) | (uint32_t{word[3]} << 24);
    }
    static void Note(const char* what, uint32_t address, uint32_t value) {
        char line[64];
        std::snprintf(line, sizeof line, "%s 0x%06X 0x%04X\n", what, address, value);
        PrintMessage(line, 1);
    }

    FlashProgrammer& p;
    bool driversOn = true;  // the write set-up of EXTEST drives the data lines
};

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
    return section;
}

}  // namespace

int IdentifyCommand() {
    FlashProgrammer& p = flashProgrammer;
    if (p.CheckDevice() != 0) return 1;
    PrintMessage("\n[Identify]\n", 0);
    p.EnterExtest(false, 0);
    ProgrammerWordBus bus(p);
    FlashIdentifier identifier(bus, p.config.dataWidth, p.config.addrWidth);
    const FlashIdentity identity = identifier.Run();
    if (identifier.lost || p.CableFailed() != 0) {
        PrintMessage("JTAG Flash identify failure !\n", 0);
        return 1;
    }
    p.LeaveExtest();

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
