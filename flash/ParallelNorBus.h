#pragma once
// The parallel NOR flash's bus over the scan bus: the line states (address, data, the active-low
// strobes) set through the pin map's handles, and the bus cycles the flash algorithms are built
// from. A line state only changes what the next data scan applies; every cycle is a sequence of
// full-chain data scans.
#include <cstdint>

#include "flash/ScanBus.h"

class FlashPinMap;

class ParallelNorBus {
public:
    // Works on the bus and the lines of the pin map (after its Assign), which must outlive it.
    ParallelNorBus(ScanBus& bus, const FlashPinMap& pinMap);
    ParallelNorBus(const ParallelNorBus&) = delete;
    ParallelNorBus& operator=(const ParallelNorBus&) = delete;

    ScanBus& Bus() { return bus; }
    // Bytes per flash word (1 to 4).
    int DataWidth() const;

    // --- line states. A word holds DataWidth() bytes in bus order (byte i: lines 8i..8i+7).
    // The address lines A0 upward driven with the address bits (0 above bit 31).
    void SetAddress(uint32_t address);
    // The data lines' drive values; their drivers as they are.
    void DriveData(const uint8_t* word);
    // The data lines' levels in the capture taken last.
    void SampleData(uint8_t* word) const;
    // WR, RD and CS driven high.
    void SetBusIdle();
    // The address, the data drivers off (the flash drives them), RD and CS driven low.
    void SetupRead(uint32_t address);
    // The data drivers on, WR driven high, CS low.
    void SetupWrite();
    // Every data line's driver on or off.
    void SetDataDrivers(bool on);
    // CS, RD and WR driven at these levels.
    void SetStrobes(int cs, int rd, int wr);
    // The read strobe's level alone (its driver as it is).
    void SetReadLevel(int level);

    // --- EXTEST and cycles
    // The scan bus's EXTEST entry, then a scan with the bus idle and one in the read set-up at
    // word `firstWord` (or the write set-up).
    void EnterExtest(bool readSetup, uint32_t firstWord);
    // One scan of the drive values without capture, and one that captures.
    void Scan();
    void ScanCapture();
    // A write cycle with the bus in the write set-up: address and data with the write strobe
    // low, then the strobe rises with both unchanged. With `idleAfterUs`, the TAP then idles
    // that long (the word's program time, [Flash] WriteDelay) before the next scan, and at least
    // `toSecondUs` before the scan after that.
    void WriteCycle(uint32_t wordAddress, const uint8_t* word, int idleAfterUs = 0, int toSecondUs = 0);
    // A write cycle of a command value, its bytes least significant first on the data lines.
    void CommandCycle(uint32_t wordAddress, uint32_t value);
    // With the bus in the read set-up: one captured scan that applies `nextAddress` and returns
    // in `word` the word the address of the scan before put on the data lines. The read walk
    // is a chain of these.
    void CapturedRead(uint32_t nextAddress, uint8_t* word);

    // For a recording cable (ScanBus::Recording): the next captured scan must show `word`'s
    // first `bytes` bytes on the data lines, only the bits set in `care` (null: all).
    void ExpectData(const uint8_t* word, const uint8_t* care, int bytes);

    bool Lost() const { return bus.Lost(); }
    void Pause(int ms) { bus.Pause(ms); }

private:
    ScanBus& bus;
    const FlashPinMap& pinMap;
};
