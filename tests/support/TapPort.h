#pragma once
// A recording port with a small IEEE 1149.1 TAP behind it: it follows TCK, TMS, TDI and TRST
// in the data-register writes and answers TDO from the selected shift register, so a test sees
// the device's ID word exactly when a correct sequence shifts it out. IR length 4; IDCODE is
// selected by `idcodeOpcode` (and after Test-Logic-Reset), every other instruction is BYPASS.
#include <cstdint>

#include "sim/TapState.h"
#include "support/RecordingPort.h"

class TapPort : public RecordingPort {
public:
    enum State {
        Reset, Idle, SelectDr, CaptureDr, ShiftDr, Exit1Dr, PauseDr, Exit2Dr, UpdateDr,
        SelectIr, CaptureIr, ShiftIr, Exit1Ir, PauseIr, Exit2Ir, UpdateIr
    };

    uint32_t idWord = 0;
    uint32_t idcodeOpcode = 0x2;
    static constexpr int kIrLength = 4;

    State state = Reset;
    uint32_t ir = 0x2;
    uint32_t irShift = 0;
    uint64_t drShift = 0;
    int drLength = 1;
    int idReads = 0;  // Capture-DR with IDCODE selected

    void Write(uint16_t address, uint8_t value) override {
        RecordingPort::Write(address, value);
        if (address != 0x378) return;
        if ((value & 0x04) == 0) {  // TRST asserted
            state = Reset;
            ir = idcodeOpcode;
        } else if ((value & 0x01) != 0 && (last & 0x01) == 0) {
            Rise((value & 0x02) != 0, (value & 0x40) != 0 ? 1u : 0u);
        }
        last = value;
    }
    uint8_t Read(uint16_t address) override {
        Prime();
        return RecordingPort::Read(address);
    }
    void ReadLater(uint16_t address, uint8_t* target) override {
        Prime();
        RecordingPort::ReadLater(address, target);
    }

private:
    // TDO for the next status read: bit 0 of the register being shifted.
    void Prime() {
        tdo.clear();
        int level = 0;
        if (state == ShiftDr) level = static_cast<int>(drShift & 1u);
        if (state == ShiftIr) level = static_cast<int>(irShift & 1u);
        tdo.push_back(level);
    }
    void Rise(bool tms, uint32_t tdi) {
        switch (state) {
            case CaptureDr:
                if (ir == idcodeOpcode) {
                    drShift = idWord;
                    drLength = 32;
                    ++idReads;
                } else {
                    drShift = 0;
                    drLength = 1;
                }
                break;
            case ShiftDr:
                drShift = (drShift >> 1) | (static_cast<uint64_t>(tdi) << (drLength - 1));
                break;
            case CaptureIr: irShift = 0x1; break;
            case ShiftIr: irShift = (irShift >> 1) | (tdi << (kIrLength - 1)); break;
            case UpdateIr: ir = irShift; break;
            default: break;
        }
        // The transitions are the simulated board's; the states are numbered as there.
        state = static_cast<State>(
            NextTapState(static_cast<TapState>(state), tms ? 1 : 0));
        if (state == Reset) ir = idcodeOpcode;
    }

    uint8_t last = 0;
};
