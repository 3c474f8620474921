// The package name (default of the PHYSICAL_PIN_MAP generic), the port clause, which creates
// the pins and remembers the bit_vector ports as groups, and the use clause.
#include <cstdint>
#include <string>

#include "base/Console.h"
#include "bsdl/BsdlText.h"
#include "device/BsdlDevice.h"

namespace {
int ModeCode(const std::string& mode) {
    if (EqualIgnoringCase(mode, "IN")) return PIN_IN;
    if (EqualIgnoringCase(mode, "OUT")) return PIN_OUT;
    if (EqualIgnoringCase(mode, "BUFFER")) return PIN_BUFFER;
    if (EqualIgnoringCase(mode, "INOUT")) return PIN_INOUT;
    if (EqualIgnoringCase(mode, "LINKAGE")) return PIN_LINKAGE;
    return PIN_NA;
}
}  // namespace

int BsdlDevice::ReadPortList() {
    if (parseError != 0) return parseError;
    SkipTo("PHYSICAL_PIN_MAP");
    if (packageName.empty()) {
        Expect(":");
        Expect("string");
        Expect(":");
        Expect("=");
        Expect("\"");
        packageName = NextToken();
    }
    SkipTo("port");
    Expect("(");

    auto tooManyPins = [this]() {
        PrintMessage("Too Many Pins !", 0);
        parseError = 1;
        return 1;
    };

    for (;;) {
        // One declaration: names up to ":", then mode and type.
        int n = 0;
        for (;;) {
            const std::string name = NextToken();
            if (name == ";") continue;
            if (name == ")") {
                Expect(";");
                return parseError;
            }
            if (pinCount + n >= kMaxPins) return tooManyPins();
            pins[static_cast<size_t>(pinCount + n)] = BsdlPin(name);
            ++n;
            const std::string after = NextToken();
            if (after == ",") continue;
            if (after == ":") break;
            PrintMessage("Port Description ERROR !", 0);
            parseError = 1;
            return 1;
        }
        const int code = ModeCode(NextToken());
        const std::string type = NextToken();
        if (EqualIgnoringCase(type, "BIT")) {
            for (int j = 0; j < n; ++j) pins[static_cast<size_t>(pinCount + j)].type = code;
            pinCount += n;
            continue;
        }
        if (!EqualIgnoringCase(type, "BIT_VECTOR")) continue;  // dropped without a word

        Expect("(");
        const int first = DecimalValue(NextToken());
        const int step = EqualIgnoringCase(NextToken(), "TO") ? 1 : -1;
        const int last = DecimalValue(NextToken());
        Expect(")");
        const int64_t count = (static_cast<int64_t>(last) - first) * step + 1;
        for (int j = 0; j < n; ++j) {
            AddGroup(PinGroup(pins[static_cast<size_t>(pinCount + j)].portName, first, step, last));
        }
        if (count < 1) continue;  // no pins, the groups stay
        if (pinCount + count * n > kMaxPins) return tooManyPins();

        const int elements = static_cast<int>(count);
        for (int k = elements - 1; k >= 0; --k) {
            const std::string index = std::to_string(static_cast<int64_t>(first) + int64_t{k} * step);
            for (int j = 0; j < n; ++j) {
                BsdlPin pin = pins[static_cast<size_t>(pinCount + j)];
                pin.portName += index;
                pin.type = code;
                pins[static_cast<size_t>(pinCount + k * n + j)] = std::move(pin);
            }
        }
        pinCount += elements * n;
    }
}

int BsdlDevice::ReadUseClause() {
    SkipTo("use");
    if (EqualIgnoringCase(NextToken(), "STD_1149_1_1994.all")) return 0;
    parseError = 1;
    PrintMessage("Unknown Standard !", 0);
    return 1;
}
