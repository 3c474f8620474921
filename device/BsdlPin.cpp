/*
 * Maps pin operations onto entries of the bound device's drive and capture vectors; values written
 * here wait in the drive vector for a scan to shift them out.
 */
#include "device/BsdlPin.h"

#include <cstddef>
#include <utility>

BsdlPin::BsdlPin(std::string port) : portName(std::move(port)) {}

void BsdlPin::Bind(std::vector<int>* drive, const std::vector<int>* capture) {
    driveBits = drive;
    captureBits = capture;
}

void BsdlPin::Store(int cell, int value) {
    // A negative cell becomes a huge size_t and fails the same test. The pin must be bound, which
    // the callers check first.
    if (static_cast<size_t>(cell) < driveBits->size()) (*driveBits)[static_cast<size_t>(cell)] = value;
}

int BsdlPin::ReadInput() {
    if (!HasInput()) {
        error = 1;
        return 0;
    }
    const auto cell = static_cast<size_t>(inputCell);
    return cell < captureBits->size() ? (*captureBits)[cell] : 0;
}

void BsdlPin::DriveOutput(int value) {
    if (!HasOutput()) {
        error = 1;
        return;
    }
    Store(outputCell, value);
}

void BsdlPin::SetOutputEnable(int enable) {
    if (!HasControl()) return;
    // A negative enableValue gives no level to write, so the control cell keeps its value.
    if (enableValue < 0) {
        error = 1;
        return;
    }
    if (enable != 0) {
        Store(controlCell, enableValue);
    } else {
        // Off is the opposite level: enableValue 0 stores 1, a positive one stores 0.
        Store(controlCell, enableValue == 0 ? 1 : 0);
    }
}

const char* BsdlPin::TypeName() const {
    switch (type) {
        case PIN_NA: return "PIN_NA";
        case PIN_IN: return "PIN_IN";
        case PIN_OUT: return "PIN_OUT";
        case PIN_BUFFER: return "PIN_BUFFER";
        case PIN_INOUT: return "PIN_INOUT";
        case PIN_LINKAGE: return "PIN_LINKAGE";
        default: return "UNKOWN";
    }
}
