#include "setup/FlashConfig.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "app/PrintMessage.h"
#include "platform/Ini.h"
#include "platform/Text.h"

namespace {

// The key of address or data line k, formed as "A%d" / "D%d".
std::string LineKey(char letter, int k) {
    char key[16];
    std::snprintf(key, sizeof key, "%c%d", letter, k);
    return key;
}

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses one number at text[pos], blanks before it skipped: hexadecimal with an optional 0x
// (saturating at 0xFFFFFFFF), or signed decimal (saturating at the 32-bit limits). Advances pos
// past the number; returns false when no digit is there.
bool ParseNumber(std::string_view text, size_t& pos, bool hex, int64_t& value) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    int64_t result = 0;
    size_t digits = 0;
    if (hex) {
        if (pos + 2 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X') &&
            HexDigit(text[pos + 2]) >= 0)
            pos += 2;
        for (; pos < text.size() && HexDigit(text[pos]) >= 0; ++pos, ++digits) {
            result = result * 16 + HexDigit(text[pos]);
            if (result > INT64_C(0xFFFFFFFF)) result = INT64_C(0xFFFFFFFF);
        }
    } else {
        bool negative = false;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
            result = result * 10 + (text[pos] - '0');
            if (result > INT64_C(0x80000000)) result = INT64_C(0x80000000);
        }
        if (negative) result = -result;
        if (result > INT32_MAX) result = INT32_MAX;
    }
    value = result;
    return digits > 0;
}

// Reads up to `maxItems` numbers separated by commas: hexadecimal, except every second one when
// `oddDecimal` is set. Stops at the first item that is not a number or separator that is not a
// comma, and returns the numbers read before that point.
std::vector<int64_t> ParseList(std::string_view text, size_t maxItems, bool oddDecimal) {
    std::vector<int64_t> values;
    size_t pos = 0;
    while (values.size() < maxItems) {
        int64_t value = 0;
        bool hex = !(oddDecimal && values.size() % 2 == 1);
        if (!ParseNumber(text, pos, hex, value)) break;
        values.push_back(value);
        if (pos >= text.size() || text[pos] != ',') break;
        ++pos;
    }
    return values;
}

// Fills a command table from "address,data,..." in file order; cycles not given keep 0.
void ParseCycles(const std::string& text, std::array<uint32_t, FlashConfig::kMaxCycles>& addr,
                 std::array<uint32_t, FlashConfig::kMaxCycles>& data) {
    std::vector<int64_t> values = ParseList(text, 2 * FlashConfig::kMaxCycles, false);
    for (size_t i = 0; i < values.size(); ++i) {
        if (i % 2 == 0)
            addr[i / 2] = static_cast<uint32_t>(values[i]);
        else
            data[i / 2] = static_cast<uint32_t>(values[i]);
    }
}

// The number of cycles in use: the index of the first cycle whose address and data are both 0,
// or the table size when there is none.
int32_t CyclesInUse(const std::array<uint32_t, FlashConfig::kMaxCycles>& addr,
                    const std::array<uint32_t, FlashConfig::kMaxCycles>& data) {
    for (int n = 0; n < FlashConfig::kMaxCycles; ++n)
        if (addr[n] == 0 && data[n] == 0) return n;
    return FlashConfig::kMaxCycles;
}

// The first whitespace-delimited word of a value, at most 63 characters.
std::string FirstWord(const std::string& text) {
    size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin])) ++begin;
    size_t end = begin;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    return text.substr(begin, std::min<size_t>(end - begin, FlashConfig::kNameCapacity - 1));
}

// A whole value as an unsigned number: 0x and hexadecimal digits, or decimal digits only.
bool ParseWholeUnsigned(const std::string& text, bool allowHex, uint32_t limit, uint32_t& value) {
    std::string_view digits = text;
    int base = 10;
    if (allowHex && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty()) return false;
    uint64_t result = 0;
    for (char c : digits) {
        int digit = base == 16 ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return false;
        result = result * base + static_cast<uint64_t>(digit);
        if (result > limit) return false;
    }
    value = static_cast<uint32_t>(result);
    return true;
}

// The optional section "Cable": which port back end the cable uses. Absent keys keep defaults.
// Its values may end in a "; comment".
std::string GetCableValue(const char* key, const std::string& path) {
    return StripComment(IniGetString("Cable", key, "", FlashConfig::kPathCapacity, path));
}

int ReadCableSection(const std::string& path, CableConfig& cable) {
    cable = CableConfig{};
    cable.fcdPath = path;

    std::string driver = GetCableValue("Driver", path);
    if (!driver.empty()) {
        static constexpr struct {
            const char* name;
            CableDriver driver;
        } kDrivers[] = {{"parport", CableDriver::Parport},
                        {"ppdev", CableDriver::Ppdev},
                        {"remote", CableDriver::Remote},
                        {"sim", CableDriver::Sim}};
        bool known = false;
        for (const auto& entry : kDrivers) {
            if (EqualNoCase(driver, entry.name)) {
                cable.driver = entry.driver;
                known = true;
            }
        }
        if (!known) {
            std::string names;
            for (const auto& entry : kDrivers) names += std::string(names.empty() ? "" : ", ") + entry.name;
            PrintMessage("Unknown Cable Driver !\nCable drivers: " + names + "\n", 0);
            return 1;
        }
    }

    std::string address = GetCableValue("Address", path);
    if (!address.empty()) {
        // The port spans three registers from its base, all within the 16-bit I/O space.
        uint32_t value = 0;
        if (!ParseWholeUnsigned(address, true, 0xFFFD, value)) {
            PrintMessage("Bad Cable Address !\n", 0);
            return 1;
        }
        cable.address = static_cast<uint16_t>(value);
    }

    std::string device = GetCableValue("Device", path);
    if (!device.empty()) cable.device = device;
    std::string host = GetCableValue("Host", path);
    if (!host.empty()) cable.host = host;

    std::string port = GetCableValue("Port", path);
    if (!port.empty()) {
        uint32_t value = 0;
        if (!ParseWholeUnsigned(port, false, 65535, value) || value == 0) {
            PrintMessage("Bad Cable Port !\n", 0);
            return 1;
        }
        cable.port = static_cast<int>(value);
    }
    return 0;
}

}  // namespace

int FlashConfig::ReadFcdFile(const std::string& path) {
    PrintMessage("\n[Setup FCD File]\n", 0);

    bsdlPath = IniGetString("Chain", "Device", "", kPathCapacity, path);
    if (bsdlPath.empty()) {
        PrintMessage("No BSDL in FCD !\n", 0);
        return 1;
    }

    // Widths the flash operations can serve: 1 to 4 data bytes, at least one address line, and a
    // flash size below 2^31 bytes so that every byte address fits a signed 32-bit value.
    addrWidth = IniGetInt("Flash", "AddrWidth", 0, path);
    dataWidth = IniGetInt("Flash", "DataWidth", 0, path);
    bool usable = dataWidth >= 1 && dataWidth <= 4 && addrWidth >= 1 && addrWidth <= 30 &&
                  (static_cast<uint64_t>(dataWidth) << addrWidth) < (UINT64_C(1) << 31);
    if (!usable) {
        PrintMessage("Flash Map ERROR\n", 0);
        return 1;
    }

    eraseAddr.fill(0);
    eraseData.fill(0);
    writeAddr.fill(0);
    writeData.fill(0);
    eraseCycleCount = 0;
    writeCycleCount = 0;

    std::string value = IniGetString("Flash", "WriteCmd", "", kPathCapacity, path);
    if (value.empty()) {
        PrintMessage("NO Flash Write Command\n", 0);
        return 1;
    }
    ParseCycles(value, writeAddr, writeData);

    value = IniGetString("Flash", "EraseCmd", "", kPathCapacity, path);
    if (value.empty()) {
        PrintMessage("NO Flash Erase Command", 0);
        return 1;
    }
    ParseCycles(value, eraseAddr, eraseData);

    writeCycleCount = CyclesInUse(writeAddr, writeData);
    eraseCycleCount = CyclesInUse(eraseAddr, eraseData);

    // A pause length: a negative one cannot be honoured, so it is refused.
    eraseDelay = 0;
    value = IniGetString("Flash", "EraseDelay", "", kPathCapacity, path);
    if (!value.empty()) {
        size_t pos = 0;
        int64_t delay = 0;
        if (ParseNumber(value, pos, false, delay)) eraseDelay = static_cast<int32_t>(delay);
        if (eraseDelay < 0) {
            PrintMessage("Negative Flash Erase Delay !\n", 0);
            return 1;
        }
    }

    for (EraseBlock& block : eraseBlocks) block.count = 0;
    value = IniGetString("Flash", "Block", "", kPathCapacity, path);
    if (value.empty()) {
        PrintMessage("NO Flash Block", 0);
        return 1;
    }
    std::vector<int64_t> blocks = ParseList(value, 2 * kFileBlocks, true);
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i % 2 == 0)
            eraseBlocks[i / 2].size = static_cast<uint32_t>(blocks[i]);
        else
            eraseBlocks[i / 2].count = static_cast<int32_t>(blocks[i]);
    }

    for (int k = 0; k < addrWidth; ++k) {
        value = IniGetString("Flash", LineKey('A', k), "", kPathCapacity, path);
        if (value.empty()) {
            PrintMessage("Miss Flash Address Map", 0);
            return 1;
        }
        addrPinNames[k] = FirstWord(value);
    }
    for (int k = 0; k < 8 * dataWidth; ++k) {
        value = IniGetString("Flash", LineKey('D', k), "", kPathCapacity, path);
        if (value.empty()) {
            PrintMessage("Miss Flash Data Map", 0);
            return 1;
        }
        dataPinNames[k] = FirstWord(value);
    }

    rdName = IniGetString("Flash", "RD", "", kNameCapacity, path);
    if (rdName.empty()) {
        PrintMessage("NO Flash RD Map", 0);
        return 1;
    }
    wrName = IniGetString("Flash", "WR", "", kNameCapacity, path);
    if (wrName.empty()) {
        PrintMessage("NO Flash WR Map", 0);
        return 1;
    }
    csName = IniGetString("Flash", "CS", "", kNameCapacity, path);
    if (csName.empty()) {
        PrintMessage("NO Flash CS Map", 0);
        return 1;
    }

    resetCtrl = IniGetInt("Flash", "ResetCtrl", 0, path);
    return ReadCableSection(path, cable);
}
