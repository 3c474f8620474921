#include "device/BsdlPin.h"

#include <utility>

BsdlPin::BsdlPin(std::string port) : portName(std::move(port)) {}

int BsdlPin::ReadInput() {
    if (inputCell < 0 || inputBit == nullptr) {
        error = 1;
        return 0;
    }
    return *inputBit;
}

void BsdlPin::DriveOutput(int value) {
    if (outputCell < 0 || outputBit == nullptr) {
        error = 1;
        return;
    }
    *outputBit = value;
}

void BsdlPin::SetOutputEnable(int enable) {
    if (controlCell < 0 || controlBit == nullptr) return;
    if (enableValue < 0) {
        error = 1;
        return;
    }
    if (enable != 0) {
        *controlBit = enableValue;
    } else {
        *controlBit = enableValue == 0 ? 1 : 0;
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
