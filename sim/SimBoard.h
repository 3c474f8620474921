#pragma once
// The simulated board: the JTAG device, the NOR flash (parallel or serial) wired to its pins, the other devices on
// the JTAG chain (if any), the simulated clock and the fault record. It takes the cable's port writes and reads and the tool's pauses, however
// they arrive (in-process port back end or a remote_bitbang server).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/CablePortAddress.h"
#include "sim/SimBoardConfig.h"
#include "sim/SimFault.h"
#include "sim/SimFlash.h"
#include "sim/SimJtagDevice.h"
#include "sim/SimSpiFlash.h"
#include "sim/SimPinBus.h"
#include "sim/SimWiring.h"

class SimBoard : public SimPinBus {
public:
    // Cable port as the board decodes it: data register at the base, status at base + 1.
    static constexpr uint16_t kPortBase = kCablePortBase;
    static constexpr uint8_t kStatusTdo = kPortStatusTdo;
    // Faults kept in memory; later ones are only counted.
    static constexpr size_t kMaxKeptFaults = 10000;

    // The description must have passed CheckSimDeviceDescription and the wiring must index its
    // pins; `memory` holds the flash contents.
    SimBoard(SimDeviceDescription device, SimFlashConfig flash, std::vector<uint8_t> memory, SimWiring wiring);
    // A board with a serial flash (the wiring's serial lines).
    SimBoard(SimDeviceDescription device, SimSpiFlashConfig flash, std::vector<uint8_t> memory, SimWiring wiring);
    SimBoard(const SimBoard&) = delete;
    SimBoard& operator=(const SimBoard&) = delete;

    // One port access each; every access costs 1 µs of simulated time.
    void Write(uint16_t address, uint8_t value) {
        ++nowUs;
        ++accesses;
        if (address == kPortBase)
            WriteData(value);
        else if (address == kPortBase + 2)
            control = value;
    }
    uint8_t Read(uint16_t address) {
        ++nowUs;
        ++accesses;
        if (address == kPortBase + 1) return ChainTdo() ? kStatusTdo : 0;
        if (address == kPortBase) return data;
        if (address == kPortBase + 2) return control;
        return 0xFF;
    }
    // The TAP lines driven edge by edge at simulated time `us` (the clock never goes back), for
    // a cable engine emulated in the same process.
    // The whole chain moves, as through the port.
    void TckRising(uint64_t us, int tms, int tdi) {
        AdvanceTo(us);
        RisingTck(tms, tdi);
    }
    void TckFalling(uint64_t us) {
        AdvanceTo(us);
        FallingTck();
    }
    void TrstLow(uint64_t us) {
        AdvanceTo(us);
        ResetChain();
    }
    uint8_t TdoLevel() const { return ChainTdo(); }
    void AdvanceTo(uint64_t us) {
        if (us > nowUs) nowUs = us;
    }
    // The tool pauses: the clock moves on, the host does not wait.
    void Pause(int ms) {
        if (ms > 0) nowUs += static_cast<uint64_t>(ms) * 1000;
    }

    uint64_t NowUs() const { return nowUs; }
    uint64_t Accesses() const { return accesses; }
    const std::vector<SimFault>& Faults() const { return faults; }
    uint64_t FaultCount() const { return faults.size() + droppedFaults; }
    void ClearFaults() {
        faults.clear();
        droppedFaults = 0;
    }

    SimJtagDevice& Device() { return device; }
    // Places further devices around the flash's one: the chain runs from TDI through `others`
    // back to front and ends at TDO, the flash's device at `targetPosition` (0 = nearest TDO).
    // Each description must have passed CheckSimDeviceDescription. Returns 0, or 1 with a
    // reason when the position lies outside the chain. Replaces an earlier placement.
    int PlaceInChain(int targetPosition, std::vector<SimDeviceDescription> others, std::string& reason);
    // The devices in chain order (0 nearest TDO); the flash's device is one of them.
    size_t ChainSize() const { return taps.size(); }
    SimJtagDevice& ChainMember(size_t place) { return *taps[place]; }
    // Notes a fault for every other device left outside Test-Logic-Reset and not in BYPASS;
    // called once a session ends.
    void CheckEndState();
    // On a chain of several devices: how often the flash's device entered EXTEST (0 on a chain
    // of one, where nothing is watched).
    uint64_t ExtestEntries() const { return extestEntries; }
    // The parallel flash (a board with one) and the serial flash (a board with one: IsSpi).
    SimFlash& Flash() { return *flash; }
    bool IsSpi() const { return spiFlash != nullptr; }
    SimSpiFlash& SpiFlash() { return *spiFlash; }
    // The chip's contents for the image file, whichever chip it is.
    const std::vector<uint8_t>& FlashMemory() const { return spiFlash ? spiFlash->Memory() : flash->Memory(); }
    bool FlashChanged() const { return spiFlash ? spiFlash->Changed() : flash->Changed(); }
    void MarkFlashSaved() {
        if (spiFlash)
            spiFlash->MarkSaved();
        else
            flash->MarkSaved();
    }
    const SimWiring& Wiring() const { return wiring; }
    // The flash lines as the last change of the device's pin drivers left them (parallel; the
    // serial flash's in SpiLines).
    SimFlashLines Lines() const { return lastLines; }
    SimSpiLines SpiLines() const { return lastSpiLines; }

    // The fault lines and a summary, as the "Log" file receives them.
    std::string Report() const;

    // SimPinBus
    void PinsChanged(const SimJtagDevice& changedDevice) override;
    void ResolvePinLevels(const SimJtagDevice& sampledDevice, std::vector<uint8_t>& levels) override;

private:
    void WriteData(uint8_t value) {
        const uint8_t old = data;
        data = value;
        if ((value & kTrst) == 0) {
            ResetChain();
            return;
        }
        if (((old ^ value) & kTck) == 0) return;  // TMS or TDI alone: nothing happens yet
        if (value & kTck)
            RisingTck((value & kTms) ? 1 : 0, (value & kTdi) ? 1 : 0);
        else
            FallingTck();
    }
    // The TAPs share TCK, TMS and TRST; TDI enters the last, each one's TDO feeds the TDI of the
    // one before, and the first drives the cable's TDO. TDO changes only on falling edges, so
    // walking from the TDO end lets each device see its neighbour's level before that one moves.
    void RisingTck(int tms, int tdi) {
        const size_t last = taps.size() - 1;
        for (size_t k = 0; k < last; ++k) taps[k]->Rising(tms, taps[k + 1]->Tdo());
        taps[last]->Rising(tms, tdi);
    }
    void FallingTck() {
        for (SimJtagDevice* tap : taps) tap->Falling();
        if (!others.empty()) CheckOthers();
    }
    void ResetChain() {
        for (SimJtagDevice* tap : taps) tap->Reset();
        if (!others.empty()) CheckOthers();
    }
    uint8_t ChainTdo() const { return taps.front()->Tdo(); }
    // A fault for each other device whose instruction changed to one other than BYPASS/IDCODE,
    // and for each one not in BYPASS when the flash's device enters EXTEST.
    void CheckOthers();
    uint8_t LineLevel(int pin) const {
        return (pin >= 0 && device.PinDriven(pin)) ? device.PinDriveLevel(pin) : 1;  // pull-up
    }
    void SpiPinsChanged();
    void ResolveSpiLevels(std::vector<uint8_t>& levels);
    void KeepFaults(size_t before);

    SimJtagDevice device;
    std::vector<std::unique_ptr<SimJtagDevice>> others;  // the other chain members, owned
    std::vector<size_t> otherPlaces;                       // chain place of each
    std::vector<uint32_t> otherWords;                      // last instruction seen of each
    std::vector<SimJtagDevice*> taps{&device};             // chain order, 0 nearest TDO
    bool targetInExtest = false;                           // as CheckOthers last saw it
    uint64_t extestEntries = 0;
    std::unique_ptr<SimFlash> flash;        // one of the two
    std::unique_ptr<SimSpiFlash> spiFlash;
    SimWiring wiring;
    uint8_t data = 0xFF;
    uint8_t control = 0;
    uint64_t nowUs = 0;
    uint64_t accesses = 0;
    SimFlashLines lastLines;
    SimSpiLines lastSpiLines;
    uint32_t contentionLines = 0;  // data lines both sides drive now
    std::vector<SimFault> faults;
    uint64_t droppedFaults = 0;
};

// Wires and builds a board from its settings and the device description (the settings' IdCode
// replaces the description's), with the other chain members the settings place around it (their
// BSDL files read here). Returns 0, or 1 with a reason.
int BuildSimBoard(const SimBoardConfig& config, SimDeviceDescription device, std::vector<uint8_t> memory,
                  std::unique_ptr<SimBoard>& board, std::string& reason);
