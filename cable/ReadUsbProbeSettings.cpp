#include "cable/ReadUsbProbeSettings.h"

#include <cctype>
#include <cstdint>
#include <utility>

#include "base/Text.h"

namespace {

bool ParseNumber(const std::string& text, unsigned radix, uint64_t limit, uint64_t& value) {
    size_t at = 0;
    if (radix == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) at = 2;
    if (at == text.size()) return false;
    uint64_t result = 0;
    for (; at < text.size(); ++at) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[at])));
        const unsigned digit = (c >= '0' && c <= '9') ? static_cast<unsigned>(c - '0')
                               : (c >= 'a' && c <= 'f') ? static_cast<unsigned>(c - 'a' + 10)
                                                        : 99;
        if (digit >= radix) return false;
        result = result * radix + digit;
        if (result > limit) return false;
    }
    value = result;
    return true;
}

// yes/no, on/off, 1/0; false when it is none of them.
bool ParseSwitch(const std::string& text, bool& on) {
    for (const char* word : {"yes", "on", "1", "true"})
        if (EqualNoCase(text, word)) return on = true;
    for (const char* word : {"no", "off", "0", "false"})
        if (EqualNoCase(text, word)) {
            on = false;
            return true;
        }
    return false;
}

}  // namespace

int ReadUsbProbeSettings(const std::function<std::string(const char* key)>& value, bool withIds,
                         bool decimalSerial, UsbProbeSettings& settings, std::string& message) {
    settings = UsbProbeSettings{};
    uint64_t number = 0;
    settings.serial = value("Serial");
    if (decimalSerial && !settings.serial.empty() && !ParseNumber(settings.serial, 10, 0xFFFFFFFFu, number)) {
        message = "Bad Cable Serial (a J-Link's serial number is decimal)";
        return 1;
    }
    // A USB id in hex, kept when given.
    const auto readId = [&](const char* key, uint16_t& id) {
        const std::string text = value(key);
        if (text.empty()) return true;
        if (!ParseNumber(text, 16, 0xFFFF, number)) {
            message = std::string("Bad Cable ") + key;
            return false;
        }
        id = static_cast<uint16_t>(number);
        return true;
    };
    if (withIds && (!readId("Vid", settings.vid) || !readId("Pid", settings.pid))) return 1;
    const std::string frequency = value("Frequency");
    if (!frequency.empty()) {
        if (!ParseNumber(frequency, 10, 4000000000u, number) || number == 0) {
            message = "Bad Cable Frequency";
            return 1;
        }
        settings.frequencyHz = static_cast<uint32_t>(number);
    }
    for (const auto& [key, on] : {std::pair<const char*, bool*>{"Trst", &settings.useTrst}, {"Srst", &settings.useSrst}}) {
        const std::string text = value(key);
        if (!text.empty() && !ParseSwitch(text, *on)) {
            message = std::string("Bad Cable ") + key + " (yes or no)";
            return 1;
        }
    }
    return 0;
}
