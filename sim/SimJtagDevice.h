#pragma once
// The simulated JTAG device: TAP controller, instruction register and the BYPASS, IDCODE and
// boundary registers, clocked by TCK edges. Shifting costs O(1) per edge; the boundary cells are
// loaded and latched (O(cells)) only at Capture-DR and Update-DR.
#include <cstdint>
#include <vector>

#include "sim/ShiftRing.h"
#include "sim/SimDeviceDescription.h"
#include "sim/SimPinBus.h"
#include "cable/TapState.h"

enum class SimInstruction : uint8_t { Bypass, Idcode, Sample, Extest };

class SimJtagDevice {
public:
    // The description must have passed CheckSimDeviceDescription.
    explicit SimJtagDevice(SimDeviceDescription description);
    SimJtagDevice(const SimJtagDevice&) = delete;
    SimJtagDevice& operator=(const SimJtagDevice&) = delete;

    void SetPinBus(SimPinBus* pinBus) { bus = pinBus; }

    // Rising TCK edge: the register in Capture/Shift acts, then the state moves on TMS.
    void Rising(int tms, int tdi) {
        switch (state) {
            case TapState::ShiftDr: dr->Shift(static_cast<uint8_t>(tdi)); break;
            case TapState::ShiftIr: ir.Shift(static_cast<uint8_t>(tdi)); break;
            case TapState::CaptureDr: CaptureDr(); break;
            case TapState::CaptureIr: CaptureIr(); break;
            default: break;
        }
        TapState next = NextTapState(state, tms);
        if (next != state) Enter(next);
    }
    // Falling TCK edge: Update-xR takes effect, TDO shows the next bit.
    void Falling() {
        if (updatePending) Update();
        if (state == TapState::ShiftDr)
            tdo = dr->Out();
        else if (state == TapState::ShiftIr)
            tdo = ir.Out();
        else
            tdo = 1;  // not driven: the cable's pull-up
    }
    // TRST asserted: Test-Logic-Reset at once.
    void Reset();

    uint8_t Tdo() const { return tdo; }
    TapState State() const { return state; }
    SimInstruction Instruction() const { return instruction; }
    uint32_t InstructionWord() const { return instructionWord; }

    bool PinDriven(int pin) const { return pinDriven[static_cast<size_t>(pin)] != 0; }
    uint8_t PinDriveLevel(int pin) const { return pinLevel[static_cast<size_t>(pin)]; }
    int PinCount() const { return static_cast<int>(desc.pins.size()); }
    const SimDeviceDescription& Description() const { return desc; }
    // Update latch of a boundary cell.
    uint8_t Latch(int cell) const { return latch[static_cast<size_t>(cell)]; }

private:
    void Enter(TapState next);
    void CaptureDr();
    void CaptureIr();
    void Update();
    void Select(uint32_t word);
    void ComputeDrivers();

    SimDeviceDescription desc;
    SimPinBus* bus = nullptr;
    TapState state = TapState::TestLogicReset;
    bool updatePending = false;
    uint8_t tdo = 1;
    uint32_t irMask = 0;

    ShiftRing ir;
    ShiftRing bypass{1};
    ShiftRing idcode{32};
    ShiftRing boundary;
    ShiftRing* dr = &bypass;
    SimInstruction instruction = SimInstruction::Bypass;
    uint32_t instructionWord = 0;

    std::vector<uint8_t> latch;        // update latch per cell
    std::vector<int> inputPinOfCell;   // device pin a cell observes, -1 when none
    std::vector<uint8_t> pinDriven;    // per pin, from the latches under EXTEST
    std::vector<uint8_t> pinLevel;
    std::vector<uint8_t> pinLevels;    // scratch for Capture-DR
};
