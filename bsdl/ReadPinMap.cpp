// The package's PIN_MAP_STRING: gives each pin its package pin name, expanding the entries of
// bit_vector ports element by element through the group table.
#include <cstdint>
#include <string>

#include "base/Console.h"
#include "device/BsdlDevice.h"

int BsdlDevice::AddGroup(const PinGroup& group) {
    if (groupCount >= kMaxGroups) {
        parseError = 1;
        PrintMessage("Too Many Groups !", 0);
        return 1;
    }
    groups[static_cast<size_t>(groupCount)] = group;
    ++groupCount;
    return 0;
}

bool BsdlDevice::IsGroup(const std::string& name) const {
    for (int i = 0; i < groupCount && i < kMaxGroups; ++i) {
        if (groups[static_cast<size_t>(i)].name == name) return true;
    }
    return false;
}

int BsdlDevice::GetGroup(PinGroup& group) const {
    for (int i = 0; i < groupCount && i < kMaxGroups; ++i) {
        const PinGroup& known = groups[static_cast<size_t>(i)];
        if (known.name == group.name) {
            group.first = known.first;
            group.step = known.step;
            group.last = known.last;
            return 0;
        }
    }
    return 1;
}

int BsdlDevice::AssignPinName(const std::string& port, const std::string& pin) {
    const int index = FindPinByPort(port);
    if (index >= 0) {
        pins[static_cast<size_t>(index)].pinName = pin;
        return 0;
    }
    parseError = 1;
    PrintMessage("Pin Assignment Failure !", 0);
    PrintMessage(" - " + port, 0);
    return 1;
}

int BsdlDevice::ReadPinMap() {
    if (parseError != 0) return parseError;
    SkipTo("PHYSICAL_PIN_MAP");
    SkipTo(packageName);
    if (parseError != 0) {
        PrintMessage("Unknown Package !", 0);
        return parseError;
    }
    SkipTo("PIN_MAP_STRING");
    SkipTo("\"");

    for (;;) {
        std::string port = NextToken();
        while (!AtEnd() && (port == ")" || port == ",")) port = NextToken();
        if (AtEnd() || port == "\"") break;
        Expect(":");
        PinGroup group(port, 0, 0, 0);
        if (IsGroup(port) && GetGroup(group) == 0) {
            Expect("(");
            const int64_t count = (static_cast<int64_t>(group.last) - group.first) * group.step + 1;
            // The count comes from the file; the list cannot outlast the text.
            for (int64_t k = 0; k < count && !AtEnd(); ++k) {
                const int64_t element = group.first + k * group.step;
                const std::string pin = NextToken();
                AssignPinName(port + std::to_string(element), pin);
                NextToken();  // "," between pins or the closing ")"
            }
        } else {
            AssignPinName(port, NextToken());
        }
        const std::string end = NextToken();
        if (end == "\"" || AtEnd()) break;
    }
    return parseError;
}
