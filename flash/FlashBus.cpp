// The flash bus operations of the pin map. They only set drive entries (through the pins'
// output enables and drive values) and read capture entries; nothing reaches the flash until
// the next data scan of the whole chain. Strobes are active low.
#include <cstddef>

#include "device/BsdlPin.h"
#include "flash/FlashPinMap.h"

namespace {
// A line whose pin was never assigned is skipped; Assign fails the setup before that happens.
void Enable(BsdlPin* pin, int enable) {
    if (pin != nullptr) pin->SetOutputEnable(enable);
}
void Drive(BsdlPin* pin, int value) {
    if (pin != nullptr) pin->DriveOutput(value);
}
int Read(BsdlPin* pin) { return pin != nullptr ? pin->ReadInput() : 0; }
}  // namespace

int FlashPinMap::SetAddress(uint32_t address) {
    for (int k = 0; k < AddrLines(); ++k) {
        BsdlPin* pin = addrPins[static_cast<size_t>(k)];
        Enable(pin, 1);
        Drive(pin, static_cast<int>(address & 1u));
        address >>= 1;
    }
    return 0;
}

int FlashPinMap::DriveData(const uint8_t* word) {
    if (word == nullptr) return 0;
    const int bytes = DataLines() / 8;
    for (int i = 0; i < bytes; ++i)
        for (int k = 0; k < 8; ++k)
            Drive(dataPins[static_cast<size_t>(8 * i + k)], (word[i] >> k) & 1);
    return 0;
}

int FlashPinMap::SampleData(uint8_t* word) {
    if (word == nullptr) return 0;
    const int bytes = DataLines() / 8;
    for (int i = 0; i < bytes; ++i) {
        unsigned value = 0;
        for (int k = 0; k < 8; ++k) {
            value >>= 1;
            if (Read(dataPins[static_cast<size_t>(8 * i + k)]) != 0) value |= 0x80u;
        }
        word[i] = static_cast<uint8_t>(value);
    }
    return 0;
}

int FlashPinMap::SetBusIdle() {
    for (BsdlPin* pin : {wrPin, rdPin, csPin}) {
        Enable(pin, 1);
        Drive(pin, 1);
    }
    return 0;
}

int FlashPinMap::SetupRead(uint32_t address) {
    SetAddress(address);
    // The flash drives the data lines.
    for (int j = 0; j < DataLines(); ++j) Enable(dataPins[static_cast<size_t>(j)], 0);
    Enable(rdPin, 1);
    Drive(rdPin, 0);
    Enable(csPin, 1);
    Drive(csPin, 0);
    return 0;
}

int FlashPinMap::SetupWrite() {
    // The device drives the data lines.
    for (int j = 0; j < DataLines(); ++j) Enable(dataPins[static_cast<size_t>(j)], 1);
    Enable(wrPin, 1);
    Drive(wrPin, 1);
    Enable(csPin, 1);
    Drive(csPin, 0);
    return 0;
}
