#pragma once
// One bit_vector port declaration: its name and element range, kept so that the pin map can
// expand 'NAME : (p1, p2, ...)' into one package pin per element.
#include <string>
#include <utility>

class PinGroup {
public:
    int last = 0;   // last element index of the range
    int step = 0;   // +1 for "to", -1 otherwise
    int first = 0;  // first element index of the range
    std::string name;

    PinGroup() = default;
    PinGroup(std::string groupName, int firstIndex, int stepValue, int lastIndex)
        : last(lastIndex), step(stepValue), first(firstIndex), name(std::move(groupName)) {}
    PinGroup(const PinGroup&) = default;
    PinGroup& operator=(const PinGroup&) = default;
    PinGroup(PinGroup&&) = default;
    PinGroup& operator=(PinGroup&&) = default;
    virtual ~PinGroup() = default;
};
