#include "flash/FlashPinMap.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <string>

#include "base/Console.h"
#include "device/BsdlPin.h"
#include "device/PinType.h"
#include "device/BsdlDevice.h"
#include "flash/ParallelFlashSettings.h"

namespace {
// One kind of line's three refusals, in the order TakePin can reach them: pin not found, pin
// already assigned, pin unsuitable.
struct LineMessages {
    const char* missing;
    const char* taken;
    const char* type;
};

constexpr LineMessages kAddressLine{"Miss Pin of Flash Address !", "Address Pin Re-assigned !",
                                    "Address Pin Type ERROR !"};
constexpr LineMessages kDataLine{"Miss Pin of Flash Data !", "Data Pin Re-assigned !",
                                 "Data Pin Type ERROR !"};
constexpr LineMessages kRdLine{"NO Pin of Flash RD !", "RD Pin Re-assigned !", "RD Pin Type ERROR !"};
constexpr LineMessages kWrLine{"NO Pin of Flash WR !", "WR Pin Re-assigned !", "WR Pin Type ERROR !"};
constexpr LineMessages kCsLine{"NO Flash CS Map Pin !", "CS Pin Re-assigned !", "CS Pin Type ERROR !"};

// A line can use a pin only when its port direction allows it and the boundary register has the
// cells it needs: a pin without them would leave its line undriven (or driven for good) while the
// operations went on as if it worked. Each check gives what the pin lacks, or "" when it will do.
std::string DrivesOut(const BsdlPin& pin) {
    // No control cell is asked for here, so a pin that has an output cell but no control cell is
    // accepted for address, RD, WR and CS.
    if (pin.type != PIN_OUT && pin.type != PIN_INOUT) return std::string("direction ") + pin.TypeName();
    if (!pin.HasOutput()) return "no output cell";
    return std::string();
}
std::string DrivesBoth(const BsdlPin& pin) {
    if (pin.type != PIN_INOUT) return std::string("direction ") + pin.TypeName();
    if (!pin.HasOutput()) return "no output cell";
    if (!pin.HasInput()) return "no input cell";
    // Data lines carry words both ways, so the pin must also be able to stop driving while the
    // flash answers.
    if (!pin.HasControl()) return "no control cell";
    return std::string();
}

// Looks one line's pin up and takes it. The pin is marked as taken before it is checked. Each
// refusal names the FCD key and its value: " - A0=IO_01".
int TakePin(BsdlDevice& device, const std::string& key, const std::string& name, BsdlPin*& link,
            std::string (*lacks)(const BsdlPin&), const LineMessages& messages) {
    const std::string culprit = " - " + key + "=" + name;
    // `link` refers to the caller's table entry, so the entry changes even when the pin is then
    // refused; a name that is not found leaves it null.
    link = device.FindPin(name);
    if (link == nullptr) {
        PrintMessage(messages.missing + culprit + "\n", 0);
        return 1;
    }
    if (link->assigned != 0) {
        PrintMessage(messages.taken + culprit + "\n", 0);
        return 1;
    }
    link->assigned = 1;
    const std::string lack = lacks(*link);
    if (!lack.empty()) {
        PrintMessage(messages.type + culprit + ": " + lack + "\n", 0);
        return 1;
    }
    return 0;
}

const char* PortNameOf(const BsdlPin* pin) { return pin != nullptr ? pin->portName.c_str() : ""; }
}  // namespace

int FlashPinMap::Assign(const ParallelFlashSettings& config, BsdlDevice& device) {
    PrintMessage("\n[Setup Flash Pin Map]\n", 0);
    addrWidth = config.addrWidth;
    dataWidth = config.dataWidth;
    // The pin tables hold 64 lines and a bus word is at most 4 bytes.
    if (addrWidth < 0 || addrWidth > kMaxLines || dataWidth < 1 || dataWidth > kMaxWordBytes) {
        PrintMessage("Flash Width ERROR !\n", 0);
        return 1;
    }
    for (int k = 0; k < addrWidth; ++k) {
        const auto index = static_cast<size_t>(k);
        if (TakePin(device, "A" + std::to_string(k), config.addrPinNames[index], addrPins[index],
                    DrivesOut, kAddressLine))
            return 1;
    }
    for (int j = 0; j < 8 * dataWidth; ++j) {
        const auto index = static_cast<size_t>(j);
        if (TakePin(device, "D" + std::to_string(j), config.dataPinNames[index], dataPins[index],
                    DrivesBoth, kDataLine))
            return 1;
    }
    if (TakePin(device, "RD", config.rdName, rdPin, DrivesOut, kRdLine)) return 1;
    if (TakePin(device, "WR", config.wrName, wrPin, DrivesOut, kWrLine)) return 1;
    if (TakePin(device, "CS", config.csName, csPin, DrivesOut, kCsLine)) return 1;
    ResolveHandles(device);
    return 0;
}

void FlashPinMap::ResolveHandles(const BsdlDevice& device) {
    for (size_t k = 0; k < addrPins.size(); ++k) addrHandles[k] = BusPin::Of(device, addrPins[k]);
    for (size_t j = 0; j < dataPins.size(); ++j) dataHandles[j] = BusPin::Of(device, dataPins[j]);
    csHandle = BusPin::Of(device, csPin);
    wrHandle = BusPin::Of(device, wrPin);
    rdHandle = BusPin::Of(device, rdPin);
}

int FlashPinMap::Dump() {
    char line[64];
    std::snprintf(line, sizeof line, "Flash data width: %d Byte(s)\n", dataWidth);
    ConsoleWrite(line);
    std::snprintf(line, sizeof line, "Flash address width: %d \n", addrWidth);
    ConsoleWrite(line);
    if (DebugMode()) {
        ConsoleWrite("Address pins map:\n");
        for (int k = 0; k < AddrLines(); ++k) {
            std::snprintf(line, sizeof line, "ADDRESS%-2d  BSDL pin name:", k);
            ConsoleWrite(std::string(line) + PortNameOf(addrPins[static_cast<size_t>(k)]) + "\n");
        }
        ConsoleWrite("Data pins map:\n");
        for (int j = 0; j < DataLines(); ++j) {
            std::snprintf(line, sizeof line, "DATA%-2d  BSDL pin name:", j);
            ConsoleWrite(std::string(line) + PortNameOf(dataPins[static_cast<size_t>(j)]) + "\n");
        }
        ConsoleWrite(DataOrderLine());
    }
    ConsoleFlush();
    return 0;
}

// Scans back from the end of the name to the first non-digit, then reads forwards: "IO_12" gives
// 12, and a name made only of digits is read whole.
int FlashPinMap::PortBitNumber(const char* portName) {
    if (portName == nullptr) return 0;
    const char* end = portName;
    while (*end != '\0') ++end;
    const char* begin = end;
    while (begin > portName && begin[-1] >= '0' && begin[-1] <= '9') --begin;
    int value = 0;
    for (const char* p = begin; p < end; ++p) {
        const int digit = *p - '0';
        // Tests before multiplying, since signed overflow is undefined. With a 32-bit int,
        // "2147483648" reaches 214748364 with digit 8 left; the limit is then 214748363, so
        // INT_MAX is returned.
        if (value > (INT_MAX - digit) / 10) return INT_MAX;
        value = value * 10 + digit;
    }
    return value;
}

int FlashPinMap::DataLines() const { return 8 * std::clamp(dataWidth, 0, kMaxWordBytes); }
int FlashPinMap::AddrLines() const { return std::clamp(addrWidth, 0, kMaxLines); }

FlashPinMap::PortOrder FlashPinMap::BitNumbers(std::array<int, kMaxLines>& numbers, int lines) const {
    if (lines < 0 || lines > kMaxLines) return PortOrder::outsideWord;
    for (int j = 0; j < lines; ++j) {
        const BsdlPin* pin = dataPins[static_cast<size_t>(j)];
        if (pin == nullptr) return PortOrder::outsideWord;
        const int n = PortBitNumber(pin->portName.c_str());
        if (n >= lines) return PortOrder::outsideWord;
        numbers[static_cast<size_t>(j)] = n;
    }
    return EachBitOnce(numbers, lines) ? PortOrder::byPorts : PortOrder::notEachBitOnce;
}

bool FlashPinMap::EachBitOnce(const std::array<int, kMaxLines>& numbers, int lines) {
    if (lines < 0 || lines > kMaxLines) return false;
    std::array<bool, kMaxLines> seen{};
    for (int j = 0; j < lines; ++j) {
        const int n = numbers[static_cast<size_t>(j)];
        if (n < 0 || n >= lines || seen[static_cast<size_t>(n)]) return false;
        seen[static_cast<size_t>(n)] = true;
    }
    return true;
}

bool FlashPinMap::PortOrderInForce() const {
    std::array<int, kMaxLines> numbers{};
    return BitNumbers(numbers, DataLines()) == PortOrder::byPorts;
}

std::string FlashPinMap::DataOrderLine() const {
    std::array<int, kMaxLines> numbers{};
    const int lines = DataLines();
    switch (BitNumbers(numbers, lines)) {
    case PortOrder::byPorts:
        return "Data bit order: by the numbers in the data port names\n";
    case PortOrder::outsideWord:
        return "Data bit order: as wired (data port numbers exceed the word)\n";
    case PortOrder::notEachBitOnce:
        break;
    }
    std::string list;
    for (int j = 0; j < lines; ++j)
        list += (j == 0 ? "" : ",") + std::to_string(numbers[static_cast<size_t>(j)]);
    return "Data bit order: as wired (data port numbers " + list + " are not each of bits 0 to " +
           std::to_string(lines - 1) + " once)\n";
}

template <typename Convert>
int FlashPinMap::ConvertWords(uint8_t* buffer, int length, Convert convert) {
    const int bytes = dataWidth;
    if (buffer == nullptr || length <= 0 || bytes < 1 || bytes > kMaxWordBytes) return 0;
    const int lines = 8 * bytes;
    std::array<int, kMaxLines> numbers{};
    // Port numbers that are not each bit of the word once carry no bit order: keep the words.
    // Only a one-to-one table converts, so no bit is lost or merged with another.
    if (BitNumbers(numbers, lines) != PortOrder::byPorts) return 0;
    const int words = length / bytes;
    for (int w = 0; w < words; ++w) {
        uint8_t* word = buffer + static_cast<std::ptrdiff_t>(w) * bytes;
        uint32_t oldBits = 0;
        for (int i = 0; i < bytes; ++i) oldBits |= static_cast<uint32_t>(word[i]) << (8 * i);
        uint32_t newBits = 0;
        for (int j = 0; j < lines; ++j)
            newBits |= convert(oldBits, j, numbers[static_cast<size_t>(j)]);
        for (int i = 0; i < bytes; ++i) word[i] = static_cast<uint8_t>(newBits >> (8 * i));
    }
    return 0;
}

int FlashPinMap::ToBusOrder(uint8_t* buffer, int length) {
    // Data line j carries file bit n(j).
    return ConvertWords(buffer, length, [](uint32_t old, int j, int n) {
        return ((old >> n) & 1u) << j;
    });
}

int FlashPinMap::FromBusOrder(uint8_t* buffer, int length) {
    // File bit n(j) is set when data line j is.
    return ConvertWords(buffer, length, [](uint32_t old, int j, int n) {
        // The reverse move: with the same pin, bus bit 0 goes back to file bit 7. It undoes
        // ToBusOrder exactly only when all the lines' numbers differ.
        return ((old >> j) & 1u) << n;
    });
}
