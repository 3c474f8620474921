// BOUNDARY_LENGTH and BOUNDARY_REGISTER: the safe value of every cell and, for each pin, the
// cells that observe, drive and enable it, linked to the chain's capture and drive entries.
// Also the two pin lookups.
#include <algorithm>
#include <string>

#include "base/Console.h"
#include "bsdl/BsdlText.h"
#include "device/BsdlDevice.h"

namespace {
enum class CellFunction { Input, Output2, Output3, Other };

CellFunction FunctionOf(const std::string& word) {
    if (EqualIgnoringCase(word, "INPUT")) return CellFunction::Input;
    if (EqualIgnoringCase(word, "OUTPUT2")) return CellFunction::Output2;
    if (EqualIgnoringCase(word, "OUTPUT3")) return CellFunction::Output3;
    return CellFunction::Other;
}
}  // namespace

int BsdlDevice::ReadBoundaryRegister() {
    SkipTo("BOUNDARY_LENGTH");
    SkipTo("is");
    boundaryLength = DecimalValue(NextToken());
    // A device that joined a chain may only use the entries the chain has left.
    const int cellLimit = captureSlice != nullptr ? sliceRoom : kMaxCells;
    if (parseError == 0 && (boundaryLength < 0 || boundaryLength > cellLimit)) {
        PrintMessage("Boundary Length ERROR !", 0);
        parseError = 1;
        return 1;
    }
    SkipTo("BOUNDARY_REGISTER");
    SkipTo("is");
    Expect("\"");

    safeValues.fill(0);
    auto badCell = [this]() {
        PrintMessage("Cell Number ERROR !", 0);
        parseError = 1;
    };
    auto link = [](int* slice, int cell) { return slice != nullptr ? slice + cell : nullptr; };

    int entries = 0;
    for (;;) {
        ++entries;
        const std::string number = NextToken();
        if (AtEnd()) break;
        const int cell = DecimalValue(number);
        if (cell < 0 || cell >= cellLimit) {
            badCell();
            break;
        }
        Expect("(");
        NextToken();  // cell kind, such as BC_1
        Expect(",");
        const std::string port = ReadPortField();
        const CellFunction function = FunctionOf(NextToken());
        Expect(",");
        safeValues[static_cast<size_t>(cell)] = NextToken() == "0" ? 0 : 1;

        if (function != CellFunction::Other) {
            const int index = FindPinByPort(port);
            if (parseError != 0) break;
            if (index < 0) {
                // A cell for a port that the port clause does not declare cannot be linked.
                PrintMessage("Unknown Port In Boundary Register !", 0);
                PrintMessage(" - " + port, 0);
                parseError = 1;
                break;
            }
            BsdlPin& pin = pins[static_cast<size_t>(index)];
            if (function == CellFunction::Input) {
                pin.inputCell = cell;
                pin.inputBit = link(captureSlice, cell);
            } else {
                pin.outputCell = cell;
                pin.outputBit = link(driveSlice, cell);
            }
            if (function == CellFunction::Output3) {
                Expect(",");
                const int control = DecimalValue(NextToken());
                Expect(",");
                const int disable = DecimalValue(NextToken());
                Expect(",");
                NextToken();  // result of the disabled driver, such as Z
                if (control < 0 || control >= cellLimit) {
                    badCell();
                    break;
                }
                pin.controlCell = control;
                pin.controlBit = link(driveSlice, control);
                pin.enableValue = disable == 0 ? 1 : 0;
            }
        }
        Expect(")");
        if (NextToken() == "\"") {
            if (entries != boundaryLength) {
                PrintMessage("Miss Pin 1", 0);
                parseError = 1;
            }
            break;
        }
        if (AtEnd()) break;
    }
    return parseError;
}

int BsdlDevice::FindPinByPort(const std::string& name) const {
    const int count = std::clamp(pinCount, 0, kMaxPins);
    for (int i = 0; i < count; ++i) {
        if (pins[static_cast<size_t>(i)].portName == name) return i;
    }
    return -1;
}

BsdlPin* BsdlDevice::FindPin(const std::string& name) {
    const int count = std::clamp(pinCount, 0, kMaxPins);
    for (int i = 0; i < count; ++i) {
        if (EqualIgnoringCase(pins[static_cast<size_t>(i)].pinName, name)) {
            return &pins[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}
