#include "cable/ReadGpioSettings.h"

#include <cstdint>

namespace {
constexpr uint32_t kMaxOffset = 65535;
constexpr uint32_t kMaxDelayUs = 1000000;

bool ParseDecimal(const std::string& text, uint32_t limit, uint32_t& number) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > limit) return false;
    number = static_cast<uint32_t>(value);
    return true;
}
}  // namespace

int ReadGpioSettings(const std::function<std::string(const char* key)>& value, GpioSettings& settings,
                     std::string& message) {
    const std::string chip = value("Chip");
    if (!chip.empty()) settings.chip = chip;
    struct Line {
        const char* key;
        int* offset;
        bool required;
    };
    const Line lines[] = {{"Tck", &settings.tck, true},   {"Tms", &settings.tms, true},
                          {"Tdi", &settings.tdi, true},   {"Tdo", &settings.tdo, true},
                          {"Trst", &settings.trst, false}, {"Srst", &settings.srst, false}};
    for (const Line& line : lines) {
        const std::string text = value(line.key);
        uint32_t number = 0;
        if (text.empty()) {
            if (line.required) {
                message = std::string("Missing Cable ") + line.key +
                          " (driver gpio needs the line offsets Tck, Tms, Tdi and Tdo)";
                return 1;
            }
            continue;
        }
        if (!ParseDecimal(text, kMaxOffset, number)) {
            message = std::string("Bad Cable ") + line.key;
            return 1;
        }
        *line.offset = static_cast<int>(number);
    }
    for (size_t i = 0; i < std::size(lines); ++i)
        for (size_t j = i + 1; j < std::size(lines); ++j)
            if (*lines[i].offset >= 0 && *lines[i].offset == *lines[j].offset) {
                message = std::string("Bad Cable ") + lines[j].key + " (line " +
                          std::to_string(*lines[j].offset) + " is Cable " + lines[i].key + " already)";
                return 1;
            }
    const std::string delay = value("Delay");
    if (!delay.empty()) {
        uint32_t number = 0;
        if (!ParseDecimal(delay, kMaxDelayUs, number)) {
            message = "Bad Cable Delay";
            return 1;
        }
        settings.delayUs = number;
    }
    return 0;
}
