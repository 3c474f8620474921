/*
 * Holds the description of one device together with its boundary register, and ties the pins to
 * that register. SetBoundaryLength gives safeValues, drive and capture one common size, and AddPin
 * hands each pin the addresses of the last two. Setting the length zeroes all entries, so safe
 * values must be filled in after it and before LoadSafeValues copies them into drive.
 */
#include "device/BsdlDevice.h"

#include <algorithm>
#include <cstdio>

#include "base/Console.h"

namespace {
// Folds only the letters A to Z, so the result does not depend on the locale.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}
}  // namespace

void BsdlDevice::Clear() {
    entityName.clear();
    packageName.clear();
    instructionLength = 0;
    bypassOpcode = extestOpcode = sampleOpcode = idcodeOpcode = 0;
    idMask = idCode = 0;
    pins.clear();
    groups.clear();
    SetBoundaryLength(0);
}

void BsdlDevice::SetBoundaryLength(int length) {
    boundaryLength = std::clamp(length, 0, kMaxCells);
    const auto cells = static_cast<size_t>(boundaryLength);
    // assign also overwrites entries that existed before, which resize would keep. The vector
    // objects stay in place, so bound pins remain valid.
    safeValues.assign(cells, 0);
    drive.assign(cells, 0);
    capture.assign(cells, 0);
}

// The returned reference lasts only until pins grows again, as that may move the elements.
BsdlPin& BsdlDevice::AddPin(BsdlPin pin) {
    pins.push_back(std::move(pin));
    // Growing the table leaves the vectors where they are; only the new pin needs binding.
    pins.back().Bind(&drive, &capture);
    return pins.back();
}

void BsdlDevice::BindPins() {
    for (BsdlPin& pin : pins) pin.Bind(&drive, &capture);
}

int BsdlDevice::LoadSafeValues() {
    // safeValues is public and can be resized from outside, so the shorter vector bounds the copy.
    const size_t count = std::min(safeValues.size(), drive.size());
    for (size_t cell = 0; cell < count; ++cell) drive[cell] = safeValues[cell];
    return 0;
}

int BsdlDevice::Dump() {
    std::printf("Device name:%s\t\tDevice package:%s\n", entityName.c_str(), packageName.c_str());
    std::printf("Devicd ID:0x%lX\t\tDevice ID mask:0x%lX\n", static_cast<unsigned long>(idCode),
                static_cast<unsigned long>(idMask));
    std::printf("Instruction length:%d\n", instructionLength);
    std::printf("Instruction BYPASS:0x%lX\n", static_cast<unsigned long>(bypassOpcode));
    std::printf("Instruction EXTEST:0x%lX\n", static_cast<unsigned long>(extestOpcode));
    std::printf("Instruction IDCODE:0x%lX\n", static_cast<unsigned long>(idcodeOpcode));
    std::printf("Instruction SAMPLE:0x%lX\n", static_cast<unsigned long>(sampleOpcode));
    std::printf("Total %d pins\n", PinCount());
    if (DebugMode()) {
        // Port name, package pin name (what the FCD file names), direction, cells.
        int i = 0;
        for (const BsdlPin& pin : pins) {
            std::printf("#%3d\t%-12s %-12s %-12s In:%3d Out:%3d Ctrl:%3d\n", i++,
                        pin.portName.c_str(), pin.pinName.c_str(), pin.TypeName(), pin.inputCell,
                        pin.outputCell, pin.controlCell);
        }
    }
    std::fflush(stdout);
    return 0;
}

int BsdlDevice::CheckIdCode(uint32_t read) {
    // With mask 0 the comparison below would say nothing about the device, so this case is
    // reported separately and counts as success.
    if (idMask == 0) {
        PrintMessage("NO ID code available\n", 0);
        return 0;
    }
    char text[256];
    // Only the word read is masked, so idCode must be 0 wherever the mask is. With mask 0x0FFFFFFF
    // and code 0x01234567, a read of 0x51234567 matches.
    if ((read & idMask) == idCode) {
        std::snprintf(text, sizeof text, "ID Code Correct 0x%08lX\n\r\a",
                      static_cast<unsigned long>(idCode));
        PrintMessage(text, 0);
        return 0;
    }
    std::snprintf(text, sizeof text, "ID CODE ERROR (0x%08lX) Should Be 0x%08lX\n\r\a",
                  static_cast<unsigned long>(read), static_cast<unsigned long>(idCode));
    PrintMessage(text, 0);
    return 1;
}

int BsdlDevice::FindPinByPort(const std::string& name) const {
    for (size_t i = 0; i < pins.size(); ++i) {
        if (pins[i].portName == name) return static_cast<int>(i);
    }
    return -1;
}

// The pointer leads into pins and may dangle once another pin is added.
BsdlPin* BsdlDevice::FindPin(const std::string& name) {
    for (BsdlPin& pin : pins) {
        if (SameIgnoringCase(pin.pinName, name)) return &pin;
    }
    return nullptr;
}
