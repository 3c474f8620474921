// The package's PIN_MAP_STRING: gives each pin its package pin name, expanding the entries of
// bit_vector ports element by element through the group table.
#include <cstdint>
#include <string>

#include "base/Console.h"
#include "bsdl/BsdlReader.h"
#include "bsdl/BsdlText.h"

int BsdlReader::AddGroup(const PinGroup& group) {
    if (static_cast<int>(device.groups.size()) >= BsdlDevice::kMaxGroups) {
        parseError = 1;
        PrintMessage("Too Many Groups !", 0);
        return 1;
    }
    groupIndex.emplace(group.name, static_cast<int>(device.groups.size()));
    device.groups.push_back(group);
    return 0;
}

bool BsdlReader::IsGroup(const std::string& name) const { return groupIndex.count(name) != 0; }

int BsdlReader::GetGroup(PinGroup& group) const {
    const auto found = groupIndex.find(group.name);
    if (found == groupIndex.end()) return 1;
    const PinGroup& known = device.groups[static_cast<size_t>(found->second)];
    group.first = known.first;
    group.step = known.step;
    group.last = known.last;
    return 0;
}

void BsdlReader::IndexNewPins() {
    // Pins are only ever appended; the first pin of a name is the one kept.
    for (; indexedPins < device.pins.size(); ++indexedPins)
        portIndex.emplace(device.pins[indexedPins].portName, static_cast<int>(indexedPins));
}

int BsdlReader::PinOfPort(const std::string& port) {
    if (indexedPins > device.pins.size()) {
        portIndex.clear();
        indexedPins = 0;
    }
    IndexNewPins();
    const auto found = portIndex.find(port);
    return found != portIndex.end() ? found->second : -1;
}

int BsdlReader::AssignPinName(const std::string& port, const std::string& pin) {
    const int index = PinOfPort(port);
    if (index >= 0) {
        device.pins[static_cast<size_t>(index)].pinName = pin;
        return 0;
    }
    parseError = 1;
    PrintMessage("Pin Assignment Failure !", 0);
    PrintMessage(" - " + port, 0);
    return 1;
}

int BsdlReader::ReadPinMap() {
    if (parseError != 0) return parseError;
    std::string constant = FindPinMapConstant(device.packageName);
    if (constant.empty() && EqualIgnoringCase(device.packageName, "UNDEFINED")) {
        // A generic default of UNDEFINED leaves the package to the user: the first package of
        // the file is taken, and said so.
        constant = FindPinMapConstant(std::string());
        if (!constant.empty()) {
            PrintMessage("Package UNDEFINED, Pin Map of " + constant + " Used ! ", 0);
            device.packageName = constant;
        }
    }
    if (constant.empty()) {
        GoToEnd();
        parseError = 1;
        PrintMessage("Unknown Package !", 0);
        return parseError;
    }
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
