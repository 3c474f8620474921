#pragma once
// What every read of a BSDL file must leave behind, whatever the text: tables within their
// limits and every pin link on the entry of its cell inside the chain arrays.
#include <array>

#include "FuzzSupport.h"
#include "device/BsdlDevice.h"

inline void CheckDeviceTables(const BsdlDevice& device, const int* capture, const int* drive) {
    FUZZ_CHECK(device.pinCount >= 0 && device.pinCount <= BsdlDevice::kMaxPins);
    FUZZ_CHECK(device.groupCount >= 0 && device.groupCount <= BsdlDevice::kMaxGroups);
    if (device.parseError == 0) {
        FUZZ_CHECK(device.boundaryLength >= 0 && device.boundaryLength <= BsdlDevice::kMaxCells);
        FUZZ_CHECK((device.idCode & ~device.idMask) == 0);
    }
    for (int i = 0; i < device.pinCount; ++i) {
        const BsdlPin& pin = device.pins[static_cast<size_t>(i)];
        for (int cell : {pin.inputCell, pin.outputCell, pin.controlCell})
            FUZZ_CHECK(cell >= -1 && cell < BsdlDevice::kMaxCells);
        FUZZ_CHECK((pin.inputCell < 0) == (pin.inputBit == nullptr));
        FUZZ_CHECK((pin.outputCell < 0) == (pin.outputBit == nullptr));
        FUZZ_CHECK((pin.controlCell < 0) == (pin.controlBit == nullptr));
        if (pin.inputBit != nullptr) FUZZ_CHECK(pin.inputBit == capture + pin.inputCell);
        if (pin.outputBit != nullptr) FUZZ_CHECK(pin.outputBit == drive + pin.outputCell);
        if (pin.controlBit != nullptr) FUZZ_CHECK(pin.controlBit == drive + pin.controlCell);
    }
}

// Drives, enables and reads every pin through its links, as the flash operations would.
inline void ExercisePins(BsdlDevice& device) {
    for (int i = 0; i < device.pinCount; ++i) {
        BsdlPin& pin = device.pins[static_cast<size_t>(i)];
        pin.SetOutputEnable(1);
        pin.DriveOutput(i & 1);
        (void)pin.ReadInput();
        pin.SetOutputEnable(0);
        (void)pin.TypeName();
    }
    (void)device.LoadSafeValues();
}
