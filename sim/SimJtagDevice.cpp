/*
 * Runs the device side of JTAG for the simulation. On a rising edge the header's inline code
 * shifts or captures and then calls Enter, which only notes an update as pending; the falling edge
 * carries it out. Select points `dr` at the register the current instruction uses, so capture,
 * shift and update all follow that pointer. Boundary data goes from the shift stages to `latch`,
 * and ComputeDrivers turns the latches into pin drivers under EXTEST. The bus, when set, is told
 * after the drivers are recomputed, so it can read the new ones.
 */
#include "sim/SimJtagDevice.h"

#include <utility>

SimJtagDevice::SimJtagDevice(SimDeviceDescription description) : desc(std::move(description)) {
    const int length = desc.boundaryLength;
    // Shifting a 32-bit value by 32 is undefined, so lengths from 32 up take the full mask; a
    // length of 10 gives 0x3FF.
    irMask = desc.instructionLength >= 32 ? 0xFFFFFFFFu : ((1u << desc.instructionLength) - 1u);
    ir.Resize(desc.instructionLength);
    boundary.Resize(length);
    latch.assign(static_cast<size_t>(length), 0);
    // Cells beyond the end of the safe values keep the 0 assigned above.
    for (int cell = 0; cell < length && cell < static_cast<int>(desc.safeValues.size()); ++cell)
        latch[static_cast<size_t>(cell)] = desc.safeValues[static_cast<size_t>(cell)] ? 1 : 0;
    inputPinOfCell.assign(static_cast<size_t>(length), -1);
    for (size_t pin = 0; pin < desc.pins.size(); ++pin) {
        int cell = desc.pins[pin].inputCell;
        if (cell >= 0 && cell < length) inputPinOfCell[static_cast<size_t>(cell)] = static_cast<int>(pin);
    }
    pinDriven.assign(desc.pins.size(), 0);
    pinLevel.assign(desc.pins.size(), 1);
    pinLevels.assign(desc.pins.size(), 1);
    Reset();
}

void SimJtagDevice::Reset() {
    // The state must be set before Select runs: Select releases the pins at once only when it sees
    // Test-Logic-Reset. Clearing the pending update keeps the next falling edge from acting on one
    // that the reset overtook.
    state = TapState::TestLogicReset;
    updatePending = false;
    tdo = 1;
    const bool hasIdcode = desc.idcodeOpcode != SimDeviceDescription::kNoOpcode;
    // With no IDCODE register, reset selects BYPASS (its opcode stands for it).
    Select(hasIdcode ? desc.idcodeOpcode : desc.bypassOpcode);
}

void SimJtagDevice::Enter(TapState next) {
    state = next;
    if (next == TapState::TestLogicReset)
        Reset();
    else if (next == TapState::UpdateDr || next == TapState::UpdateIr)
        updatePending = true;
}

void SimJtagDevice::CaptureIr() {
    ir.Load([](int stage) { return stage == 0; });  // ...01
}

void SimJtagDevice::CaptureDr() {
    if (dr == &idcode) {
        const uint32_t word = desc.idCode;
        idcode.Load([word](int stage) { return (word >> stage) & 1u; });
    } else if (dr == &bypass) {
        bypass.Load([](int) { return false; });
    } else {
        // Start from what the device itself knows, its driven level or 1 for an undriven pin; the
        // bus may then overwrite the entries. Cells that observe no pin capture their own update
        // latch instead.
        for (size_t pin = 0; pin < pinLevels.size(); ++pin)
            pinLevels[pin] = pinDriven[pin] ? pinLevel[pin] : 1;
        if (bus != nullptr) bus->ResolvePinLevels(*this, pinLevels);
        boundary.Load([this](int cell) {
            int pin = inputPinOfCell[static_cast<size_t>(cell)];
            return pin >= 0 ? pinLevels[static_cast<size_t>(pin)] != 0 : latch[static_cast<size_t>(cell)] != 0;
        });
    }
}

void SimJtagDevice::Update() {
    updatePending = false;
    if (state == TapState::UpdateIr) {
        // Taken before Select changes the instruction, so that both entering and leaving EXTEST
        // recompute the drivers.
        const bool wasExtest = instruction == SimInstruction::Extest;
        Select(ir.Word());
        if (wasExtest || instruction == SimInstruction::Extest) {
            ComputeDrivers();
            if (bus != nullptr) bus->PinsChanged(*this);
        }
        return;
    }
    if (state != TapState::UpdateDr || dr != &boundary) return;
    // The latches also load under SAMPLE, without touching the pins. Values shifted in that way
    // are what the pins drive once EXTEST is selected.
    for (size_t cell = 0; cell < latch.size(); ++cell) latch[cell] = boundary.Stage(static_cast<int>(cell));
    if (instruction == SimInstruction::Extest) {
        ComputeDrivers();
        if (bus != nullptr) bus->PinsChanged(*this);
    }
}

void SimJtagDevice::Select(uint32_t word) {
    const bool wasExtest = instruction == SimInstruction::Extest;
    instructionWord = word & irMask;
    if (instructionWord == (desc.extestOpcode & irMask)) {
        instruction = SimInstruction::Extest;
        dr = &boundary;
    } else if (instructionWord == (desc.sampleOpcode & irMask)) {
        instruction = SimInstruction::Sample;
        dr = &boundary;
    } else if (desc.idcodeOpcode != SimDeviceDescription::kNoOpcode &&
               instructionWord == (desc.idcodeOpcode & irMask)) {
        instruction = SimInstruction::Idcode;
        dr = &idcode;
    } else {
        instruction = SimInstruction::Bypass;  // BYPASS and every opcode the device lacks
        dr = &bypass;
    }
    // Leaving EXTEST by a reset releases the pins at once.
    if (wasExtest && instruction != SimInstruction::Extest && state == TapState::TestLogicReset) {
        ComputeDrivers();
        if (bus != nullptr) bus->PinsChanged(*this);
    }
}

void SimJtagDevice::ComputeDrivers() {
    const bool extest = instruction == SimInstruction::Extest;
    for (size_t i = 0; i < desc.pins.size(); ++i) {
        const SimDevicePin& pin = desc.pins[i];
        bool driven = false;
        if (extest && pin.outputCell >= 0) {
            // A pin without a control cell is driven throughout EXTEST; otherwise its control
            // latch must equal the enable value. An undriven pin reports level 1.
            driven = pin.controlCell < 0 ||
                     latch[static_cast<size_t>(pin.controlCell)] == (pin.enableValue ? 1 : 0);
        }
        pinDriven[i] = driven ? 1 : 0;
        pinLevel[i] = driven ? latch[static_cast<size_t>(pin.outputCell)] : 1;
    }
}
