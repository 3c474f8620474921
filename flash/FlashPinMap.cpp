#include "flash/FlashPinMap.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <string>

#include "app/PrintMessage.h"
#include "app/RunOptions.h"
#include "device/BsdlPin.h"
#include "device/PinType.h"
#include "device/ScanChain.h"
#include "setup/FlashConfig.h"

namespace {
struct LineMessages {
    const char* missing;
    const char* taken;
    const char* type;
};

constexpr LineMessages kAddressLine{"Miss Pin of Flash Address !\n", "Address Pin Re-assigned !\n",
                                    "Address Pin Type ERROR !\n"};
constexpr LineMessages kDataLine{"Miss Pin of Flash Data !\n", "Data Pin Re-assigned !\n",
                                 "Data Pin Type ERROR !\n"};
constexpr LineMessages kRdLine{"NO Pin of Flash RD !\n", "RD Pin Re-assigned !\n",
                               "RD Pin Type ERROR !\n"};
constexpr LineMessages kWrLine{"NO Pin of Flash WR !\n", "WR Pin Re-assigned !\n",
                               "WR Pin Type ERROR !\n"};
constexpr LineMessages kCsLine{"NO Flash CS Map Pin !\n", "CS Pin Re-assigned !\n",
                               "CS Pin Type ERROR !\n"};

// A line can use a pin only when its port direction allows it and the boundary register has the
// cells it needs: a pin without them would leave its line undriven (or driven for good) while the
// operations went on as if it worked.
bool DrivesOut(const BsdlPin& pin) {
    return (pin.type == PIN_OUT || pin.type == PIN_INOUT) && pin.HasOutput();
}
bool DrivesBoth(const BsdlPin& pin) {
    return pin.type == PIN_INOUT && pin.HasOutput() && pin.HasInput() && pin.HasControl();
}

// Looks one line's pin up and takes it. The pin is marked as taken before it is checked.
int TakePin(BsdlDevice& device, const std::string& name, BsdlPin*& link,
            bool (*allowed)(const BsdlPin&), const LineMessages& messages) {
    link = device.FindPin(name);
    if (link == nullptr) {
        PrintMessage(messages.missing, 0);
        return 1;
    }
    if (link->assigned != 0) {
        PrintMessage(messages.taken, 0);
        return 1;
    }
    link->assigned = 1;
    if (!allowed(*link)) {
        PrintMessage(messages.type, 0);
        return 1;
    }
    return 0;
}

const char* PortNameOf(const BsdlPin* pin) { return pin != nullptr ? pin->portName.c_str() : ""; }
}  // namespace

int FlashPinMap::Assign(const FlashConfig& config, ScanChain& chain) {
    PrintMessage("\n[Setup Flash Pin Map]\n", 0);
    addrWidth = config.addrWidth;
    dataWidth = config.dataWidth;
    // The pin tables hold 64 lines and a bus word is at most 4 bytes.
    if (addrWidth < 0 || addrWidth > kMaxLines || dataWidth < 1 || dataWidth > kMaxWordBytes) {
        PrintMessage("Flash Width ERROR !\n", 0);
        return 1;
    }
    BsdlDevice& device = chain.device;
    for (int k = 0; k < addrWidth; ++k) {
        const auto index = static_cast<size_t>(k);
        if (TakePin(device, config.addrPinNames[index], addrPins[index], DrivesOut, kAddressLine))
            return 1;
    }
    for (int j = 0; j < 8 * dataWidth; ++j) {
        const auto index = static_cast<size_t>(j);
        if (TakePin(device, config.dataPinNames[index], dataPins[index], DrivesBoth, kDataLine))
            return 1;
    }
    if (TakePin(device, config.rdName, rdPin, DrivesOut, kRdLine)) return 1;
    if (TakePin(device, config.wrName, wrPin, DrivesOut, kWrLine)) return 1;
    if (TakePin(device, config.csName, csPin, DrivesOut, kCsLine)) return 1;
    return 0;
}

int FlashPinMap::Dump() {
    std::printf("Flash data width: %d Byte(s)\n", dataWidth);
    std::printf("Flash address width: %d \n", addrWidth);
    if (runOptions.debugMode) {
        std::printf("Address pins map:\n");
        for (int k = 0; k < AddrLines(); ++k)
            std::printf("ADDRESS%-2d  BSDL pin name:%-s\n", k,
                        PortNameOf(addrPins[static_cast<size_t>(k)]));
        std::printf("Data pins map:\n");
        for (int j = 0; j < DataLines(); ++j)
            std::printf("DATA%-2d  BSDL pin name:%-s\n", j,
                        PortNameOf(dataPins[static_cast<size_t>(j)]));
        std::printf(PortOrderInForce()
                        ? "Data bit order: by the numbers in the data port names\n"
                        : "Data bit order: as wired (data port numbers exceed the word)\n");
    }
    std::fflush(stdout);
    return 0;
}

int FlashPinMap::PortBitNumber(const char* portName) {
    if (portName == nullptr) return 0;
    const char* end = portName;
    while (*end != '\0') ++end;
    const char* begin = end;
    while (begin > portName && begin[-1] >= '0' && begin[-1] <= '9') --begin;
    int value = 0;
    for (const char* p = begin; p < end; ++p) {
        const int digit = *p - '0';
        if (value > (INT_MAX - digit) / 10) return INT_MAX;
        value = value * 10 + digit;
    }
    return value;
}

int FlashPinMap::DataLines() const { return 8 * std::clamp(dataWidth, 0, kMaxWordBytes); }
int FlashPinMap::AddrLines() const { return std::clamp(addrWidth, 0, kMaxLines); }

bool FlashPinMap::BitNumbers(std::array<int, kMaxLines>& numbers, int lines) const {
    for (int j = 0; j < lines; ++j) {
        const BsdlPin* pin = dataPins[static_cast<size_t>(j)];
        if (pin == nullptr) return false;
        const int n = PortBitNumber(pin->portName.c_str());
        if (n >= lines) return false;
        numbers[static_cast<size_t>(j)] = n;
    }
    return true;
}

bool FlashPinMap::PortOrderInForce() const {
    std::array<int, kMaxLines> numbers{};
    return BitNumbers(numbers, DataLines());
}

template <typename Convert>
int FlashPinMap::ConvertWords(uint8_t* buffer, int length, Convert convert) {
    const int bytes = dataWidth;
    if (buffer == nullptr || length <= 0 || bytes < 1 || bytes > kMaxWordBytes) return 0;
    const int lines = 8 * bytes;
    std::array<int, kMaxLines> numbers{};
    // Port names whose numbers do not fit the word carry no bit order: keep the words.
    if (!BitNumbers(numbers, lines)) return 0;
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
    // File bit n(j) is set when data line j is; shared numbers combine by OR.
    return ConvertWords(buffer, length, [](uint32_t old, int j, int n) {
        return ((old >> j) & 1u) << n;
    });
}
