#pragma once
// What lies outside the simulated device's pins: the board tells the device which level each pin
// shows, and learns when the device's pin drivers change.
#include <cstdint>
#include <vector>

class SimJtagDevice;

class SimPinBus {
public:
    virtual ~SimPinBus() = default;
    // The device's pin drivers (SimJtagDevice::PinDriven / PinDriveLevel) may have changed:
    // after Update-DR or Update-IR under EXTEST, and when EXTEST ends.
    virtual void PinsChanged(const SimJtagDevice& device) = 0;
    // Fills `levels` (one entry per device pin, already sized) with the level each pin shows now;
    // called at Capture-DR of the boundary register.
    virtual void ResolvePinLevels(const SimJtagDevice& device, std::vector<uint8_t>& levels) = 0;
};
