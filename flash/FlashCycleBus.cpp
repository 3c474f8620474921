/*
 * Turns one flash write, one flash read or one drive-and-read-back of the data lines into boundary
 * scans on the parallel bus, and reports each as a message. The state carried from call to call is
 * whether the device drives the data lines: a write or a pin test leaves them driven, and the next
 * read spends an extra scan letting go of them.
 */
#include "flash/FlashCycleBus.h"

#include <array>
#include <cstdio>

#include "base/Console.h"
#include "flash/ParallelNorBus.h"

namespace {

void Note(const char* what, uint32_t address, uint32_t value) {
    char line[64];
    std::snprintf(line, sizeof line, "%s 0x%06X 0x%04X\n", what, static_cast<unsigned>(address),
                  static_cast<unsigned>(value));
    PrintMessage(line, 1);
}

}  // namespace

FlashCycleBus::FlashCycleBus(ParallelNorBus& norBus) : cycles(norBus) {}

void FlashCycleBus::DataDrivers(bool on) {
    cycles.SetDataDrivers(on);
    driversOn = on;
}

uint32_t FlashCycleBus::SampleWord() {
    std::array<uint8_t, 4> word{};
    cycles.SampleData(word.data());
    // Byte 0 holds the lowest data lines: bytes 34 12 00 00 give 0x1234.
    return word[0] | (uint32_t{word[1]} << 8) | (uint32_t{word[2]} << 16) | (uint32_t{word[3]} << 24);
}

void FlashCycleBus::Write(uint32_t address, uint32_t value) {
    // Read strobe high and chip selected, the device driving the data lines: the write set-up.
    cycles.SetStrobes(0, 1, 1);
    DataDrivers(true);
    cycles.CommandCycle(address, value);
    Note("Write", address, value);
}

uint32_t FlashCycleBus::Read(uint32_t address) {
    if (driversOn) {  // the device lets go of the data lines before the flash drives them
        DataDrivers(false);
        cycles.Scan();
    }
    cycles.SetupRead(address);
    cycles.Scan();
    std::array<uint8_t, 4> word{};
    cycles.CapturedRead(address, word.data());
    const uint32_t value = word[0] | (uint32_t{word[1]} << 8) | (uint32_t{word[2]} << 16) | (uint32_t{word[3]} << 24);
    cycles.SetStrobes(0, 1, 1);
    cycles.Scan();
    Note("Read ", address, value);
    return value;
}

uint32_t FlashCycleBus::DriveAndSample(uint32_t value) {
    // The first strobe is 1 here, not 0 as in Write and Read: the chip stays deselected, so it
    // does not drive against the value under test.
    cycles.SetStrobes(1, 1, 1);
    DataDrivers(true);
    const std::array<uint8_t, 4> word{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    cycles.DriveData(word.data());
    cycles.Scan();
    // A scan captures the pins before it applies its new values, so reading back takes this second
    // scan.
    cycles.ScanCapture();
    const uint32_t read = SampleWord();
    char line[96];
    std::snprintf(line, sizeof line, "Drive data 0x%08X, pins read 0x%08X\n", static_cast<unsigned>(value),
                  static_cast<unsigned>(read));
    PrintMessage(line, 1);
    return read;
}

bool FlashCycleBus::Lost() { return cycles.Lost(); }
