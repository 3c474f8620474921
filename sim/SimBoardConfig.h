#pragma once
// The simulated board's settings, read from the FCD file: the device's BSDL file ("Chain"), the
// flash and its wiring by package pin names ("Flash"), and the board's own keys ("Simulator"),
// among them the other devices on its JTAG chain.
#include <cstdint>
#include <string>
#include <vector>

#include "chain/ChainLayout.h"
#include "sim/SimFlashConfig.h"
#include "sim/SimSpiFlashConfig.h"

struct SimBoardConfig {
    std::string bsdlPath;
    // "[Flash] Type=spi": a serial NOR flash (spiFlash, the pins below) instead of the parallel
    // one (flash and the address, data and strobe pins; csPin serves both).
    bool spi = false;
    SimFlashConfig flash;
    SimSpiFlashConfig spiFlash;
    std::string sckPin, mosiPin, misoPin, wpPin, holdPin;  // wp and hold may be empty
    std::vector<std::string> addrPins;  // package pin name per address line
    std::vector<std::string> dataPins;  // package pin name per data line
    std::string rdPin;
    std::string wrPin;
    std::string csPin;
    std::string imagePath = "sim-flash.bin";
    std::string logPath;                // empty: no log
    bool idCodeGiven = false;           // "IdCode" replaces the BSDL file's ID word
    uint32_t idCode = 0;
    // "Position" and "Member<k>" (same form as in "Chain"): the devices around the flash's one
    // on the board's chain; without them the board holds that device alone.
    ChainLayout chain;
    // Broken wiring between the device and the flash, for tests: a data line stuck at a level
    // ("StuckLine"), two data lines crossed ("SwapLines"), a line not connected ("OpenLine",
    // which the flash sees at its pull-up level). -1 / empty: none. A serial flash's lines are
    // IO0 (MOSI) to IO3 (HOLD) for StuckLine, and SCK, MOSI, MISO, CS, WP or HOLD for OpenLine.
    int stuckLine = -1;
    int stuckLevel = 0;
    int swapLines[2] = {-1, -1};
    std::string openLine;               // "A<k>", "D<j>", "RD", "WR" or "CS"
};

// The number of bytes a flash of these settings holds.
inline uint32_t SimFlashBytes(const SimBoardConfig& config) {
    return config.spi ? config.spiFlash.sizeBytes : config.flash.SizeBytes();
}

// Reads the settings silently. Returns 0, or 1 with a one-line reason (no line break).
int LoadSimBoardConfig(const std::string& fcdPath, SimBoardConfig& config, std::string& reason);

// Builds the sector table from a layout "size,count,size,count..." (sizes hexadecimal, counts
// decimal) for a chip of `chipBytes` bytes: sectors run from byte 0 upward, are cut at the end
// of the chip, and a part the layout leaves uncovered becomes one more sector. Returns 0, or 1
// with a reason.
int ParseSimSectors(const std::string& layout, uint32_t chipBytes, int dataWidth,
                    std::vector<SimFlashSector>& sectors, std::string& reason);

// Parses hexadecimal numbers (optional 0x) separated by commas; blanks allowed. False on any
// other text or a value above 32 bits.
bool ParseHexList(const std::string& text, std::vector<uint32_t>& values);
