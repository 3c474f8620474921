#pragma once
// The object that ties the tool together: it owns the FCD settings, the cable, the scan chain
// with its device description, the flash pin map, the scan bus over the chain, the parallel
// flash's bus over it and the flash operations over that. The entry
// builds one per run; its teardown runs when it goes, whatever the outcome.
#include <cstdint>
#include <memory>
#include <string>

#include "cable/JtagCable.h"
#include "chain/ScanChain.h"
#include "setup/FlashConfig.h"
#include "flash/FlashOperations.h"
#include "flash/FlashPinMap.h"
#include "flash/ParallelNorBus.h"
#include "flash/ScanBus.h"
#include "flash/SpiOperations.h"
#include "flash/SpiPinMap.h"

class FlashProgrammer {
public:
    FlashProgrammer() = default;
    FlashProgrammer(const FlashProgrammer&) = delete;
    FlashProgrammer& operator=(const FlashProgrammer&) = delete;
    // Teardown: pauses 100 ms, reset-control bit 1, pauses 100 ms, reset-control bit 0 (the
    // pauses where Settles). It runs whether or not Setup ran or succeeded, and touches neither
    // the TAP nor the flash.
    ~FlashProgrammer();

    // Readies the programmer for a command: FCD file, scan chain, pin map (a serial flash's
    // pins for Type=spi), cable (which the
    // cable factory makes from the settings unless one was set before). Returns 0 when ready,
    // otherwise the non-zero status of the first failing step, which printed its reason.
    int Setup(const std::string& fcdPath);
    // In debug mode, Setup lists the device (as it does before the pin map) also when the FCD
    // file's section Chain is usable but a later item is not, and then fails as before: the
    // listing is what the section Flash is written from. T -d sets it.
    bool listDeviceBeforeFlash = false;
    // Uses `cable` instead of the one the settings would give (tests, benchmarks); the chain
    // scans through it.
    void SetCable(std::unique_ptr<JtagCable> cable);
    JtagCable* Cable() { return cable.get(); }
    // The first step of every command: 0 when the device's ID code matches (or none is known),
    // 1 when it does not.
    int CheckDevice();
    // 1 when the cable's back end has lost its board (a remote one first confirms every
    // request sent so far), else 0. The cable's callers ignore results, so a command asks this
    // where it ends.
    int CableFailed();
    // The end of every run that opened the cable: makes the back end keep what it holds (the
    // simulated board saves its flash image; a recording cable writes its file, only after a
    // run that `succeeded`, and says where). 0, or 1 after printing why it could not.
    int PersistCable(bool succeeded = true);

    // The operations of the flash the FCD file describes: the parallel one's or the serial one's.
    FlashProtocol& Flash() { return config.spi ? static_cast<FlashProtocol&>(spiOperations) : operations; }

    FlashConfig config;
    std::unique_ptr<JtagCable> cable;
    ScanChain chain;
    FlashPinMap pinMap;
    ScanBus scanBus{chain};
    ParallelNorBus norBus{scanBus, pinMap};
    FlashOperations operations{config, norBus};
    // A serial flash (config.spi): its pins and operations.
    SpiPinMap spiPins;
    SpiOperations spiOperations{config.spiFlash, scanBus, spiPins};

private:
    void Pause(int ms);
    // The serial flash's pins in the device. 0, or 1 after the message.
    int AssignSpiPins();
    // Whether the 100 ms pauses around the reset-control steps of setup and teardown are made:
    // where a reset line is driven (ResetCtrl not 0) and on the parallel-port cables.
    bool Settles() const;
};
