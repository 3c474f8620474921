/*
 * Checks a device description's lengths first and then its pins, stopping at the first value out
 * of range with a reason. The pin check relies on the boundary length having been accepted.
 */
#include "sim/SimDeviceDescription.h"

namespace {
// The value -1 stands for no cell and passes; with 10 cells, 9 is the last that fits and 10 fails.
bool CellFits(int cell, int length) { return cell >= -1 && cell < length; }
}  // namespace

int CheckSimDeviceDescription(const SimDeviceDescription& description, std::string& reason) {
    const int irLength = description.instructionLength;
    if (irLength < 1 || irLength > SimDeviceDescription::kMaxInstructionLength) {
        reason = "device instruction length " + std::to_string(irLength) + " is not 1 to 32";
        return 1;
    }
    const int length = description.boundaryLength;
    if (length < 1 || length > SimDeviceDescription::kMaxBoundaryLength) {
        reason = "device boundary length " + std::to_string(length) + " is out of range";
        return 1;
    }
    for (const SimDevicePin& pin : description.pins) {
        if (!CellFits(pin.inputCell, length) || !CellFits(pin.outputCell, length) ||
            !CellFits(pin.controlCell, length)) {
            reason = "device pin " + pin.portName + " names a cell outside the boundary register";
            return 1;
        }
    }
    return 0;
}
