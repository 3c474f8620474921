/*
 * Picks the package pins that carry a flash bus, by rule from a BSDL file or by reading them from
 * an FCD file, and works out the chip image a data file leads to over those pins. Both ways of
 * filling a BusWiring read the device first and return an empty string on success. The port names
 * they record for the data pins are what the image calculation needs later, since the numbers in
 * those names decide the bit order.
 */
#include "matrix/BusWiring.h"

#include <algorithm>
#include <cctype>

#include "base/RecordingSink.h"
#include "bsdl/ReadBsdlFile.h"
#include "device/BsdlDevice.h"
#include "device/PinType.h"
#include "platform/Ini.h"

namespace {

// The number a port name ends in, or -1 when it ends in something else.
long TrailingNumber(const std::string& name) {
    size_t begin = name.size();
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1]))) --begin;
    // Over nine digits also counts as no number, which keeps std::stol in range even where long
    // has 32 bits. "PA12" gives 12, "DATA" gives -1.
    if (begin == name.size() || name.size() - begin > 9) return -1;
    return std::stol(name.substr(begin));
}

// Each pin that passes CanDriveAndSense passes this too, so ChooseWiring has to leave out the pins
// already taken for data.
bool CanDrive(const BsdlPin& pin) { return (pin.type == PIN_OUT || pin.type == PIN_INOUT) && pin.HasOutput(); }
bool CanDriveAndSense(const BsdlPin& pin) {
    return pin.type == PIN_INOUT && pin.HasOutput() && pin.HasInput() && pin.HasControl();
}

// Reads the device quietly (the reader reports its refusals on the console).
std::string ReadDevice(const std::string& bsdlPath, BsdlDevice& device) {
    RecordingSink quiet;
    int stopLine = 0;
    if (ReadBsdlFile(bsdlPath, device, nullptr, &stopLine) != 0)
        return "the BSDL reader refuses the file (line " + std::to_string(stopLine) + ")";
    return "";
}

}  // namespace

// Use `wiring` only when the result is empty: a shortage found after the data pins are chosen
// leaves it partly filled.
std::string ChooseWiring(const std::string& bsdlPath, int dataWidth, int addrWidth, BusWiring& wiring) {
    wiring = BusWiring();
    BsdlDevice device;
    const std::string refused = ReadDevice(bsdlPath, device);
    if (!refused.empty()) return refused;

    // These pointers refer into device.pins, which must not change while they are in use.
    std::vector<const BsdlPin*> both;
    for (const BsdlPin& pin : device.pins)
        if (CanDriveAndSense(pin)) both.push_back(&pin);
    const size_t lines = static_cast<size_t>(8 * dataWidth);
    if (both.size() < lines)
        return std::to_string(both.size()) + " pins drive and sense, the x" + std::to_string(8 * dataWidth) +
               " data bus needs " + std::to_string(lines);
    // Letter-ending names (number -1) first, then by number; stable, so port order breaks ties.
    std::stable_sort(both.begin(), both.end(), [](const BsdlPin* a, const BsdlPin* b) {
        return TrailingNumber(a->portName) < TrailingNumber(b->portName);
    });
    both.resize(lines);
    for (const BsdlPin* pin : both) {
        wiring.data.push_back(pin->pinName);
        wiring.dataPorts.push_back(pin->portName);
    }

    std::vector<std::string> rest;
    // Pins are compared by address, so data-capable pins beyond the needed number stay available
    // for address and control lines.
    for (const BsdlPin& pin : device.pins)
        if (CanDrive(pin) && std::find(both.begin(), both.end(), &pin) == both.end()) rest.push_back(pin.pinName);
    const size_t needed = static_cast<size_t>(addrWidth) + 3;
    // The data pins count on both sides of the message. With 16 data lines, 11 address lines and
    // 12 pins left over, it reads 28 pins against 30 needed.
    if (rest.size() < needed)
        return std::to_string(lines + rest.size()) + " pins drive, the x" + std::to_string(8 * dataWidth) +
               " bus needs " + std::to_string(lines + needed);
    wiring.addr.assign(rest.begin(), rest.begin() + addrWidth);
    wiring.rd = rest[static_cast<size_t>(addrWidth)];
    wiring.wr = rest[static_cast<size_t>(addrWidth) + 1];
    wiring.cs = rest[static_cast<size_t>(addrWidth) + 2];
    wiring.cells = device.boundaryLength;
    return "";
}

std::string WiringOfFcd(const std::string& fcdPath, const std::string& bsdlPath, int dataWidth, int addrWidth,
                        BusWiring& wiring) {
    wiring = BusWiring();
    BsdlDevice device;
    const std::string refused = ReadDevice(bsdlPath, device);
    if (!refused.empty()) return refused;
    // A key that is absent comes back as an empty string.
    const auto key = [&](const std::string& name) { return IniGetString("Flash", name, "", 64, fcdPath); };
    for (int k = 0; k < addrWidth; ++k) wiring.addr.push_back(key("A" + std::to_string(k)));
    for (int j = 0; j < 8 * dataWidth; ++j) {
        const std::string pin = key("D" + std::to_string(j));
        const BsdlPin* found = device.FindPin(pin);
        // Only data pins are looked up on the device, because only their port names are needed.
        if (found == nullptr) return "data pin D" + std::to_string(j) + "=" + pin + " is not on the device";
        wiring.data.push_back(pin);
        wiring.dataPorts.push_back(found->portName);
    }
    wiring.rd = key("RD");
    wiring.wr = key("WR");
    wiring.cs = key("CS");
    wiring.cells = device.boundaryLength;
    return "";
}

std::vector<uint8_t> ChipImageOf(const std::vector<uint8_t>& data, const std::vector<std::string>& dataPorts) {
    const size_t lines = dataPorts.size();
    const size_t bytes = lines / 8;
    std::vector<long> numbers;
    for (const std::string& port : dataPorts) numbers.push_back(TrailingNumber(port));
    std::vector<long> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    bool eachOnce = true;
    // Once sorted, the numbers must read 0, 1, 2 and so on; a gap, a repeat or a -1 breaks the
    // match and the data is returned unchanged.
    for (size_t n = 0; n < lines; ++n) eachOnce = eachOnce && sorted[n] == static_cast<long>(n);
    // Fewer than eight lines would make the word step below zero bytes, and the loop would not
    // advance.
    if (!eachOnce || bytes == 0) return data;

    // Starting from a copy keeps an incomplete last word as it is.
    std::vector<uint8_t> chip = data;
    for (size_t word = 0; word + bytes <= data.size(); word += bytes) {
        uint32_t fileBits = 0, chipBits = 0;
        for (size_t i = 0; i < bytes; ++i) fileBits |= uint32_t{data[word + i]} << (8 * i);
        for (size_t j = 0; j < lines; ++j) chipBits |= ((fileBits >> numbers[j]) & 1u) << j;
        for (size_t i = 0; i < bytes; ++i) chip[word + i] = static_cast<uint8_t>(chipBits >> (8 * i));
    }
    return chip;
}
