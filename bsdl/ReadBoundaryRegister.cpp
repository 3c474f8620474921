// BOUNDARY_LENGTH and BOUNDARY_REGISTER: the safe value of every cell and, for each pin, the
// cells that observe, drive and enable it.
#include <string>

#include "app/PrintMessage.h"
#include "bsdl/BsdlReader.h"
#include "bsdl/BsdlText.h"

namespace {
enum class CellFunction { Input, Output2, Output3, Other };

CellFunction FunctionOf(const std::string& word) {
    if (EqualIgnoringCase(word, "INPUT")) return CellFunction::Input;
    if (EqualIgnoringCase(word, "OUTPUT2")) return CellFunction::Output2;
    if (EqualIgnoringCase(word, "OUTPUT3")) return CellFunction::Output3;
    return CellFunction::Other;
}
}  // namespace

int BsdlReader::ReadBoundaryRegister() {
    SkipTo("BOUNDARY_LENGTH");
    SkipTo("is");
    const bool lengthRead = parseError == 0;
    const int length = DecimalValue(NextToken());
    if (parseError == 0 && (length < 0 || length > BsdlDevice::kMaxCells)) {
        PrintMessage("Boundary Length ERROR !", 0);
        parseError = 1;
        return 1;
    }
    // After an earlier failure the length may be anything; the vectors take what fits, the
    // entry count below is still held against the length as written.
    device.SetBoundaryLength(length);
    SkipTo("BOUNDARY_REGISTER");
    SkipTo("is");
    Expect("\"");

    auto badCell = [this]() {
        PrintMessage("Cell Number ERROR !", 0);
        parseError = 1;
    };
    // A cell number must name one of the device's cells: a pin on a cell past the boundary
    // length would look usable while no scan ever reached it. After an earlier failure the
    // length read is no length at all; the entries are then only held to the table limit, so
    // the messages that follow stay those of the failure.
    const int cells = lengthRead ? device.boundaryLength : BsdlDevice::kMaxCells;
    auto validCell = [cells](int cell) { return cell >= 0 && cell < cells; };

    int entries = 0;
    for (;;) {
        ++entries;
        const std::string number = NextToken();
        if (AtEnd()) break;
        const int cell = DecimalValue(number);
        if (!validCell(cell)) {
            badCell();
            break;
        }
        Expect("(");
        NextToken();  // cell kind, such as BC_1
        Expect(",");
        const std::string port = ReadPortField();
        const CellFunction function = FunctionOf(NextToken());
        Expect(",");
        const int safe = NextToken() == "0" ? 0 : 1;
        if (cell < device.boundaryLength) device.safeValues[static_cast<size_t>(cell)] = safe;

        if (function != CellFunction::Other) {
            const int index = PinOfPort(port);
            if (parseError != 0) break;
            if (index < 0) {
                // A cell for a port that the port clause does not declare cannot be linked.
                PrintMessage("Unknown Port In Boundary Register !", 0);
                PrintMessage(" - " + port, 0);
                parseError = 1;
                break;
            }
            BsdlPin& pin = device.pins[static_cast<size_t>(index)];
            if (function == CellFunction::Input) {
                pin.inputCell = cell;
            } else {
                pin.outputCell = cell;
            }
            if (function == CellFunction::Output3) {
                Expect(",");
                const int control = DecimalValue(NextToken());
                Expect(",");
                const int disable = DecimalValue(NextToken());
                Expect(",");
                NextToken();  // result of the disabled driver, such as Z
                if (!validCell(control)) {
                    badCell();
                    break;
                }
                pin.controlCell = control;
                pin.enableValue = disable == 0 ? 1 : 0;
            }
        }
        Expect(")");
        if (NextToken() == "\"") {
            if (entries != length) {
                PrintMessage("Miss Pin 1", 0);
                parseError = 1;
            }
            break;
        }
        if (AtEnd()) break;
    }
    return parseError;
}
