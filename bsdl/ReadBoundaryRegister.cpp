// BOUNDARY_LENGTH and BOUNDARY_REGISTER: the safe value of every cell and, for each pin, the
// cells that observe, drive and enable it.
#include <string>
#include <vector>

#include "base/Console.h"
#include "bsdl/BsdlReader.h"
#include "bsdl/BsdlText.h"

namespace {
enum class CellFunction { Input, Output2, Output3, Bidir, ObserveOnly, Other };

CellFunction FunctionOf(const std::string& word) {
    if (EqualIgnoringCase(word, "INPUT")) return CellFunction::Input;
    if (EqualIgnoringCase(word, "OUTPUT2")) return CellFunction::Output2;
    if (EqualIgnoringCase(word, "OUTPUT3")) return CellFunction::Output3;
    if (EqualIgnoringCase(word, "BIDIR")) return CellFunction::Bidir;
    if (EqualIgnoringCase(word, "OBSERVE_ONLY")) return CellFunction::ObserveOnly;
    return CellFunction::Other;
}

// Disable results of a driver that stays weakly on: an OUTPUT2 cell may name a control cell
// only with one of them.
bool IsWeakResult(const std::string& word) {
    for (const char* weak : {"WEAK0", "WEAK1", "PULL0", "PULL1", "KEEPER"}) {
        if (EqualIgnoringCase(word, weak)) return true;
    }
    return false;
}
}  // namespace

int BsdlReader::ReadBoundaryRegister() {
    FindAttribute("BOUNDARY_LENGTH");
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
    FindAttribute("BOUNDARY_REGISTER");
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
    // Cells named so far: a register may name a cell twice (a merged cell), and then has more
    // entries than cells.
    std::vector<char> named(static_cast<size_t>(device.boundaryLength), 0);
    int distinct = 0;
    const size_t pinCount = device.pins.size();
    ownInput.assign(pinCount, 0);
    ownOutput.assign(pinCount, 0);
    observedOnly.assign(pinCount, 0);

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
        if (cell < device.boundaryLength && named[static_cast<size_t>(cell)] == 0) {
            named[static_cast<size_t>(cell)] = 1;
            ++distinct;
        }
        Expect("(");
        NextToken();  // cell kind, such as BC_1
        Expect(",");
        const std::string port = ReadPortField();
        CellFunction function = FunctionOf(NextToken());
        Expect(",");
        const int safe = NextToken() == "0" ? 0 : 1;
        if (cell < device.boundaryLength) device.safeValues[static_cast<size_t>(cell)] = safe;

        // The kinds beyond INPUT, OUTPUT2 and OUTPUT3 are read only while reading succeeds, so
        // that a failure runs its course as it always has.
        if (parseError != 0 && function != CellFunction::Input && function != CellFunction::Output2 &&
            function != CellFunction::Output3)
            function = CellFunction::Other;
        // The control fields ', ccell, disval, rslt' of a BIDIR cell, or of an OUTPUT2 cell
        // whose disabled driver stays weakly on. Any other shape is left to fail as before.
        bool withControl = false;
        int control = -1;
        int disable = 0;
        if (parseError == 0 && (function == CellFunction::Bidir || function == CellFunction::Output2)) {
            size_t at = position;
            const bool shaped = TokenAt(at) == ",";
            const std::string controlText(TokenAt(at));
            const bool comma2 = TokenAt(at) == ",";
            const std::string disableText(TokenAt(at));
            const bool comma3 = TokenAt(at) == ",";
            const std::string result(TokenAt(at));
            const bool closed = TokenAt(at) == ")";
            if (shaped && comma2 && comma3 && closed &&
                (function == CellFunction::Bidir || IsWeakResult(result))) {
                for (int k = 0; k < 6; ++k) NextToken();
                withControl = true;
                control = DecimalValue(controlText);
                disable = DecimalValue(disableText);
                if (!validCell(control)) {
                    badCell();
                    break;
                }
            } else if (function == CellFunction::Bidir) {
                function = CellFunction::Other;
            }
        }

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
            const auto p = static_cast<size_t>(index);
            BsdlPin& pin = device.pins[p];
            switch (function) {
                case CellFunction::Input:
                    pin.inputCell = cell;
                    ownInput[p] = 1;
                    break;
                case CellFunction::ObserveOnly:
                    if (ownInput[p] == 0) pin.inputCell = cell;
                    observedOnly[p] = 1;
                    break;
                case CellFunction::Bidir:
                    // One cell that both drives and captures the pin; cells of their own win.
                    if (ownInput[p] == 0 && observedOnly[p] == 0) pin.inputCell = cell;
                    if (ownOutput[p] == 0) {
                        pin.outputCell = cell;
                        pin.controlCell = control;
                        pin.enableValue = disable == 0 ? 1 : 0;
                    }
                    break;
                default:  // OUTPUT2, OUTPUT3
                    if (ownOutput[p] == 0 && pin.controlCell >= 0 && pin.outputCell >= 0) {
                        // The control came with a BIDIR cell this output replaces.
                        pin.controlCell = -1;
                        pin.enableValue = 0;
                    }
                    pin.outputCell = cell;
                    ownOutput[p] = 1;
                    if (withControl) {
                        pin.controlCell = control;
                        pin.enableValue = disable == 0 ? 1 : 0;
                    }
                    break;
            }
            if (function == CellFunction::Output3) {
                Expect(",");
                const int control3 = DecimalValue(NextToken());
                Expect(",");
                const int disable3 = DecimalValue(NextToken());
                Expect(",");
                NextToken();  // result of the disabled driver, such as Z
                if (!validCell(control3)) {
                    badCell();
                    break;
                }
                pin.controlCell = control3;
                pin.enableValue = disable3 == 0 ? 1 : 0;
            }
        }
        Expect(")");
        if (NextToken() == "\"") {
            // Every cell named once, or once and again for merged cells.
            const bool complete = lengthRead && distinct == length;
            if (entries != length && !complete) {
                PrintMessage("Miss Pin 1", 0);
                parseError = 1;
            }
            break;
        }
        if (AtEnd()) break;
    }
    return parseError;
}
