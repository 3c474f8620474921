#pragma once
// Identifies the flash over single bus cycles: checks the data lines at the device's pins,
// reads the IDs with the AMD autoselect sequence (each unlock pair the bus width allows) and
// with the Intel read identifier command, then reads the CFI query at the x16, x8 and
// x8-in-x16 address scalings. The chip is returned to read mode after each (0xF0 / 0xFF).
#include <cstdint>
#include <vector>

#include "flash/FlashIdentity.h"
#include "flash/FlashWordBus.h"

class FlashIdentifier {
public:
    // `dataWidth` bytes and `addrWidth` lines, as the FCD file wires the flash.
    FlashIdentifier(FlashWordBus& bus, int dataWidth, int addrWidth);

    // Runs every step; stops early only when the cable is lost (`lost` is then set).
    FlashIdentity Run();
    bool lost = false;

    // The words a CFI chip answers at the "QRY" offsets (0 on every data line above D7).
    static std::vector<uint32_t> ExpectedQry();

private:
    void CheckPins(FlashIdentity& identity);
    void ReadAmdIds(FlashIdentity& identity);
    void ReadIntelIds(FlashIdentity& identity);
    void QueryCfi(FlashIdentity& identity);
    void ReadCfiTable(FlashIdentity& identity, int shift);
    void CheckCfiTable(FlashIdentity& identity);
    bool ReadIds(FlashIdReading& reading, int shift);
    uint8_t CfiByte(uint32_t offset, int shift);
    void ReadMode();
    uint32_t Read(uint32_t address);

    FlashWordBus& bus;
    int dataWidth = 0;
    int addrWidth = 0;
    int lines = 0;
    uint32_t dataMask = 0;
    uint32_t upperBits = 0;  // table words read with a data line above D7 set
    std::vector<uint32_t> baseline;  // array words at the ID offsets (0, 1, 0x0E, 0x0F) << 0 and << 1
};
