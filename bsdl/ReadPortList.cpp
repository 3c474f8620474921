// The package name (default of the PHYSICAL_PIN_MAP generic), the port clause, which creates
// the pins and remembers the bit_vector ports as groups, and the use clause.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Console.h"
#include "bsdl/BsdlReader.h"
#include "bsdl/BsdlText.h"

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

int BsdlReader::ReadPortList() {
    if (parseError != 0) return parseError;
    SkipTo("PHYSICAL_PIN_MAP");
    if (device.packageName.empty()) {
        Expect(":");
        Expect("string");
        Expect(":");
        Expect("=");
        Expect("\"");
        device.packageName = NextToken();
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
        std::vector<std::string> names;
        for (;;) {
            const std::string name = NextToken();
            if (name == ";") continue;
            if (name == ")") {
                Expect(";");
                return parseError;
            }
            if (device.PinCount() + static_cast<int>(names.size()) >= BsdlDevice::kMaxPins)
                return tooManyPins();
            names.push_back(name);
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
            for (const std::string& name : names) {
                BsdlPin pin(name);
                pin.type = code;
                device.AddPin(std::move(pin));
            }
            continue;
        }
        if (!EqualIgnoringCase(type, "BIT_VECTOR")) continue;  // dropped without a word

        Expect("(");
        const int first = DecimalValue(NextToken());
        const int step = EqualIgnoringCase(NextToken(), "TO") ? 1 : -1;
        const int last = DecimalValue(NextToken());
        Expect(")");
        const int64_t count = (static_cast<int64_t>(last) - first) * step + 1;
        for (const std::string& name : names) AddGroup(PinGroup(name, first, step, last));
        if (count < 1) continue;  // no pins, the groups stay
        const auto n = static_cast<int64_t>(names.size());
        if (device.PinCount() + count * n > BsdlDevice::kMaxPins) return tooManyPins();

        // Element by element, each element for every name of the declaration.
        for (int64_t k = 0; k < count; ++k) {
            const std::string index = std::to_string(static_cast<int64_t>(first) + k * step);
            for (const std::string& name : names) {
                BsdlPin pin(name + index);
                pin.type = code;
                device.AddPin(std::move(pin));
            }
        }
    }
}

namespace {
// The editions of the standard whose package the reader knows.
bool IsKnownEdition(const std::string& name) {
    for (const char* edition : {"STD_1149_1_1990.all", "STD_1149_1_1994.all", "STD_1149_1_2001.all",
                                "STD_1149_1_2013.all"}) {
        if (EqualIgnoringCase(name, edition)) return true;
    }
    return false;
}
bool IsEditionOfTheStandard(const std::string& name) {
    static const std::string kPrefix = "STD_1149_1_";
    return name.size() >= kPrefix.size() && EqualIgnoringCase(name.substr(0, kPrefix.size()), kPrefix);
}
}  // namespace

int BsdlReader::ReadUseClause() {
    SkipTo("use");
    for (;;) {
        const std::string name = NextToken();
        if (IsKnownEdition(name)) return 0;
        // The use clause of another package (1149.6, a vendor's) stands beside the standard's:
        // pass it over when the next statement is another use clause.
        if (parseError == 0 && !name.empty() && !IsEditionOfTheStandard(name)) {
            size_t at = position;
            if (TokenAt(at) == ";" && EqualIgnoringCase(std::string(TokenAt(at)), "use")) {
                NextToken();
                NextToken();
                continue;
            }
        }
        parseError = 1;
        PrintMessage("Unknown Standard !", 0);
        return 1;
    }
}
