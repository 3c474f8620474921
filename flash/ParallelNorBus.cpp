/*
 * Turns flash bus states and cycles into pin levels on the scan bus. The setters only prepare
 * levels, and nothing reaches the flash until a scan, so each cycle sets its lines first and then
 * scans. EnterExtest comes first and leaves the bus in the read or write set-up, which
 * CapturedRead or WriteCycle then relies on.
 */
#include "flash/ParallelNorBus.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "flash/FlashPinMap.h"

ParallelNorBus::ParallelNorBus(ScanBus& scanBus, const FlashPinMap& map) : bus(scanBus), pinMap(map) {}

int ParallelNorBus::DataWidth() const { return pinMap.dataWidth; }

// The address is shifted one bit per line, so lines beyond bit 31 get 0 without a shift wider than
// the type. Address 5 gives A0 = 1, A1 = 0, A2 = 1.
void ParallelNorBus::SetAddress(uint32_t address) {
    for (int k = 0; k < pinMap.AddrLines(); ++k) {
        bus.Drive(pinMap.addrHandles[static_cast<size_t>(k)], static_cast<int>(address & 1u));
        address >>= 1;
    }
}

// Needs the data drivers already on, as SetupWrite leaves them. A null word keeps the levels set
// before.
void ParallelNorBus::DriveData(const uint8_t* word) {
    if (word == nullptr) return;
    const int bytes = pinMap.DataLines() / 8;
    for (int i = 0; i < bytes; ++i)
        for (int k = 0; k < 8; ++k) bus.SetLevel(pinMap.dataHandles[static_cast<size_t>(8 * i + k)], (word[i] >> k) & 1);
}

void ParallelNorBus::SampleData(uint8_t* word) const {
    if (word == nullptr) return;
    const int bytes = pinMap.DataLines() / 8;
    for (int i = 0; i < bytes; ++i) {
        unsigned value = 0;
        for (int k = 0; k < 8; ++k) {
            // Each level enters at bit 7 and moves down, so the first line sampled ends in bit 0:
            // if it alone is high, 0x80 becomes 0x01 after seven more shifts.
            value >>= 1;
            if (bus.Level(pinMap.dataHandles[static_cast<size_t>(8 * i + k)]) != 0) value |= 0x80u;
        }
        word[i] = static_cast<uint8_t>(value);
    }
}

void ParallelNorBus::SetBusIdle() {
    for (BusPin pin : {pinMap.wrHandle, pinMap.rdHandle, pinMap.csHandle}) bus.Drive(pin, 1);
}

// WR is not touched here, so it must already be high, as SetBusIdle leaves it.
void ParallelNorBus::SetupRead(uint32_t address) {
    SetAddress(address);
    // The flash drives the data lines.
    for (int j = 0; j < pinMap.DataLines(); ++j) bus.SetDriver(pinMap.dataHandles[static_cast<size_t>(j)], false);
    bus.Drive(pinMap.rdHandle, 0);
    bus.Drive(pinMap.csHandle, 0);
}

void ParallelNorBus::SetupWrite() {
    // The device drives the data lines.
    for (int j = 0; j < pinMap.DataLines(); ++j) bus.SetDriver(pinMap.dataHandles[static_cast<size_t>(j)], true);
    bus.Drive(pinMap.wrHandle, 1);
    bus.Drive(pinMap.csHandle, 0);
}

void ParallelNorBus::SetDataDrivers(bool on) {
    for (int j = 0; j < 8 * pinMap.dataWidth && j < FlashPinMap::kMaxLines; ++j)
        bus.SetDriver(pinMap.dataHandles[static_cast<size_t>(j)], on);
}

void ParallelNorBus::SetStrobes(int cs, int rd, int wr) {
    bus.Drive(pinMap.csHandle, cs);
    bus.Drive(pinMap.rdHandle, rd);
    bus.Drive(pinMap.wrHandle, wr);
}

void ParallelNorBus::SetReadLevel(int level) { bus.SetLevel(pinMap.rdHandle, level); }

void ParallelNorBus::EnterExtest(bool readSetup, uint32_t firstWord) {
    bus.EnterExtest();
    SetBusIdle();
    // Applies the idle strobes in a scan of their own, before the data drivers change direction
    // and the chip is selected.
    Scan();
    if (readSetup)
        SetupRead(firstWord);
    else
        SetupWrite();
    Scan();
}

void ParallelNorBus::Scan() { bus.Scan(); }

void ParallelNorBus::ScanCapture() { bus.ScanCapture(); }

void ParallelNorBus::WriteCycle(uint32_t address, const uint8_t* word, int idleAfterUs, int toSecondUs) {
    SetAddress(address);
    DriveData(word);
    bus.Drive(pinMap.wrHandle, 0);
    Scan();
    // The flash latches the data as WR rises, so address and data stay unchanged through this
    // second scan.
    bus.SetLevel(pinMap.wrHandle, 1);
    if (idleAfterUs > 0 || toSecondUs > 0)
        bus.ScanThenIdle(idleAfterUs, toSecondUs);
    else
        Scan();
}

void ParallelNorBus::CommandCycle(uint32_t address, uint32_t value) {
    const std::array<uint8_t, 4> word{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    // DriveData takes only the bytes of the bus width: on a two-byte bus 0x1234 goes out as 0x34,
    // 0x12.
    WriteCycle(address, word.data());
}

void ParallelNorBus::CapturedRead(uint32_t nextAddress, uint8_t* word) {
    SetAddress(nextAddress);
    // A scan captures the pins before it applies new levels, so the sample still belongs to the
    // previous address.
    ScanCapture();
    SampleData(word);
}

void ParallelNorBus::ExpectData(const uint8_t* word, const uint8_t* care, int bytes) {
    if (word == nullptr) return;
    // Limits the comparison to the lines in use, which also bounds the reads from both arrays.
    bytes = std::min(bytes, pinMap.DataLines() / 8);
    for (int i = 0; i < bytes; ++i)
        for (int k = 0; k < 8; ++k)
            if (care == nullptr || ((care[i] >> k) & 1) != 0)
                bus.Expect(pinMap.dataHandles[static_cast<size_t>(8 * i + k)], (word[i] >> k) & 1);
}
