#pragma once
// What every read of a BSDL file must leave behind, whatever the text: tables within their
// limits, boundary vectors of the boundary length and every pin bound to its device.
#include "FuzzSupport.h"
#include "device/BsdlDevice.h"

inline void CheckDeviceTables(const BsdlDevice& device, int parseError) {
    FUZZ_CHECK(device.PinCount() >= 0 && device.PinCount() <= BsdlDevice::kMaxPins);
    FUZZ_CHECK(device.groups.size() <= static_cast<size_t>(BsdlDevice::kMaxGroups));
    FUZZ_CHECK(device.boundaryLength >= 0 && device.boundaryLength <= BsdlDevice::kMaxCells);
    const auto cells = static_cast<size_t>(device.boundaryLength);
    FUZZ_CHECK(device.DriveBits().size() == cells && device.CaptureBits().size() == cells);
    FUZZ_CHECK(device.safeValues.size() == cells);
    if (parseError == 0) FUZZ_CHECK((device.idCode & ~device.idMask) == 0);
    for (const BsdlPin& pin : device.pins) {
        for (int cell : {pin.inputCell, pin.outputCell, pin.controlCell})
            FUZZ_CHECK(cell >= -1 && cell < BsdlDevice::kMaxCells);
        FUZZ_CHECK(pin.IsBound());
    }
}

// Drives, enables and reads every pin, as the flash operations would.
inline void ExercisePins(BsdlDevice& device) {
    int i = 0;
    for (BsdlPin& pin : device.pins) {
        pin.SetOutputEnable(1);
        pin.DriveOutput(i++ & 1);
        (void)pin.ReadInput();
        pin.SetOutputEnable(0);
        (void)pin.TypeName();
    }
    (void)device.LoadSafeValues();
}
