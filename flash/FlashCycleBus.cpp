/*
 * Turns single write, read and pin-test requests into drive entries of the pin map, followed by
 * scans that carry them to the pins. The strobe and data helpers only set entries, so several
 * changes reach the pins together at the next scan. driversOn carries the state of the data
 * drivers from one call to the next: Write and DriveAndSample set it, Read clears it.
 */
#include "flash/FlashCycleBus.h"

#include <array>
#include <cstdio>
#include <utility>

#include "base/Console.h"
#include "device/BsdlPin.h"
#include "flash/FlashOperations.h"
#include "flash/FlashPinMap.h"

namespace {

void Note(const char* what, uint32_t address, uint32_t value) {
    char line[64];
    std::snprintf(line, sizeof line, "%s 0x%06X 0x%04X\n", what, static_cast<unsigned>(address),
                  static_cast<unsigned>(value));
    PrintMessage(line, 1);
}

}  // namespace

FlashCycleBus::FlashCycleBus(FlashOperations& ops, FlashPinMap& map) : operations(ops), pinMap(map) {}

void FlashCycleBus::Strobes(int cs, int rd, int wr) {
    const std::array<std::pair<BsdlPin*, int>, 3> strobes{{{pinMap.csPin, cs}, {pinMap.rdPin, rd}, {pinMap.wrPin, wr}}};
    for (const auto& [pin, level] : strobes) {
        if (pin == nullptr) continue;
        pin->SetOutputEnable(1);
        pin->DriveOutput(level);
    }
}

void FlashCycleBus::DataDrivers(bool on) {
    for (int j = 0; j < 8 * pinMap.dataWidth && j < FlashPinMap::kMaxLines; ++j)
        if (BsdlPin* pin = pinMap.dataPins[static_cast<size_t>(j)]; pin != nullptr) pin->SetOutputEnable(on ? 1 : 0);
    driversOn = on;
}

// Byte 0 holds D0 to D7, so 0x1234 becomes 34 12 00 00; DriveData takes only as many bytes as the
// bus is wide.
void FlashCycleBus::DriveWord(uint32_t value) {
    const std::array<uint8_t, 4> word{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    pinMap.DriveData(word.data());
}

uint32_t FlashCycleBus::SampleWord() {
    // Bytes beyond the bus width stay 0 because SampleData leaves them untouched.
    std::array<uint8_t, 4> word{};
    pinMap.SampleData(word.data());
    return word[0] | (uint32_t{word[1]} << 8) | (uint32_t{word[2]} << 16) | (uint32_t{word[3]} << 24);
}

void FlashCycleBus::Write(uint32_t address, uint32_t value) {
    // Read strobe high and chip selected, the device driving the data lines: the write set-up.
    Strobes(0, 1, 1);
    DataDrivers(true);
    operations.CommandCycle(address, value);
    Note("Write", address, value);
}

uint32_t FlashCycleBus::Read(uint32_t address) {
    if (driversOn) {  // the device lets go of the data lines before the flash drives them
        DataDrivers(false);
        // SetupRead also turns the drivers off, but along with pulling RD and CS low; without this
        // separate scan, device and flash could drive the lines against each other.
        operations.ScanDrive();
    }
    pinMap.SetupRead(address);
    operations.ScanDrive();
    std::array<uint8_t, 4> word{};
    operations.CapturedRead(address, word.data());
    const uint32_t value = word[0] | (uint32_t{word[1]} << 8) | (uint32_t{word[2]} << 16) | (uint32_t{word[3]} << 24);
    // RD rises while the data drivers stay off, so a read that follows can skip the release scan.
    Strobes(0, 1, 1);
    operations.ScanDrive();
    Note("Read ", address, value);
    return value;
}

uint32_t FlashCycleBus::DriveAndSample(uint32_t value) {
    // CS high keeps the flash off the data lines, so the sample shows the wiring alone.
    Strobes(1, 1, 1);
    DataDrivers(true);
    DriveWord(value);
    operations.ScanDrive();
    // A scan samples the pins before its own update, so the driven word is seen only by this
    // second one.
    operations.ScanCapture();
    const uint32_t read = SampleWord();
    char line[96];
    std::snprintf(line, sizeof line, "Drive data 0x%08X, pins read 0x%08X\n", static_cast<unsigned>(value),
                  static_cast<unsigned>(read));
    PrintMessage(line, 1);
    return read;
}

bool FlashCycleBus::Lost() { return operations.CableLost(); }
