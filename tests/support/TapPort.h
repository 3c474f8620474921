#pragma once
// A recording port with a small IEEE 1149.1 TAP behind it: it follows TCK, TMS, TDI and TRST
// in the data-register writes and answers TDO from the selected shift register, so a test sees
// the device's ID word exactly when a correct sequence shifts it out. IR length 4; IDCODE is
// selected by `idcodeOpcode` (and after Test-Logic-Reset), every other instruction is BYPASS.
#include <cstdint>

#include "cable/TapState.h"
#include "support/RecordingPort.h"

class TapPort : public RecordingPort {
public:
    uint32_t idWord = 0;
    uint32_t idcodeOpcode = 0x2;
    static constexpr int kIrLength = 4;

    TapState state = TapState::TestLogicReset;
    uint32_t ir = 0x2;
    uint32_t irShift = 0;
    uint64_t drShift = 0;
    int drLength = 1;
    int idReads = 0;  // Capture-DR with IDCODE selected

    void Write(uint16_t address, uint8_t value) override {
        RecordingPort::Write(address, value);
        if (address != 0x378) return;
        if ((value & 0x04) == 0) {  // TRST asserted
            state = TapState::TestLogicReset;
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
        if (state == TapState::ShiftDr) level = static_cast<int>(drShift & 1u);
        if (state == TapState::ShiftIr) level = static_cast<int>(irShift & 1u);
        tdo.push_back(level);
    }
    void Rise(bool tms, uint32_t tdi) {
        switch (state) {
            case TapState::CaptureDr:
                if (ir == idcodeOpcode) {
                    drShift = idWord;
                    drLength = 32;
                    ++idReads;
                } else {
                    drShift = 0;
                    drLength = 1;
                }
                break;
            case TapState::ShiftDr:
                drShift = (drShift >> 1) | (static_cast<uint64_t>(tdi) << (drLength - 1));
                break;
            case TapState::CaptureIr: irShift = 0x1; break;
            case TapState::ShiftIr: irShift = (irShift >> 1) | (tdi << (kIrLength - 1)); break;
            case TapState::UpdateIr: ir = irShift; break;
            default: break;
        }
        state = NextTapState(state, tms ? 1 : 0);
        if (state == TapState::TestLogicReset) ir = idcodeOpcode;
    }

    uint8_t last = 0;
};
