/*
 * Reads the emulated GPIO chip's settings key by key from the FCD file and stops at the first bad
 * value with a reason. Empty or absent keys leave their option alone, and options from keys read
 * before a failure stay changed.
 */
#include "sim/SimGpioOptions.h"

#include "base/Text.h"
#include "platform/Ini.h"

namespace {
constexpr int kCapacity = 256;

// Takes digits only, without sign or spaces. The limit of 15 digits keeps the sum far below the
// uint64_t maximum, so it cannot wrap before the comparison with `limit`.
bool Decimal(const std::string& text, uint64_t limit, uint64_t& value) {
    if (text.empty() || text.size() > 15) return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= limit;
}

std::string Key(const char* key, const std::string& fcdPath) {
    return Trim(StripComment(IniGetString("Simulator", key, "", kCapacity, fcdPath)));
}
}  // namespace

int LoadSimGpioOptions(const std::string& fcdPath, SimGpioOptions& options, std::string& reason) {
    const std::string chip = Key("GpioChip", fcdPath);
    if (!chip.empty()) options.chip = chip;
    uint64_t number = 0;
    const std::string lines = Key("GpioLines", fcdPath);
    if (!lines.empty()) {
        // Decimal checks only the upper bound, so zero is refused here.
        if (!Decimal(lines, 4096, number) || number == 0) {
            reason = "[Simulator] GpioLines must be a line count from 1 to 4096, not \"" + lines + "\"";
            return 1;
        }
        options.lines = static_cast<unsigned>(number);
    }
    const std::string held = Key("GpioHeld", fcdPath);
    if (!held.empty()) {
        const size_t comma = held.find(',');
        if (!Decimal(Trim(held.substr(0, comma)), 65535, number)) {
            reason = "[Simulator] GpioHeld must be a line offset and a consumer name, e.g. 17,spi0, not \"" + held +
                     "\"";
            return 1;
        }
        options.heldLine = static_cast<int>(number);
        options.heldBy = comma == std::string::npos ? std::string() : Trim(held.substr(comma + 1));
    }
    const std::string failAfter = Key("GpioFailAfter", fcdPath);
    if (!failAfter.empty()) {
        if (!Decimal(failAfter, 1'000'000'000'000ull, number)) {
            reason = "[Simulator] GpioFailAfter must be a decimal count of line calls, not \"" + failAfter + "\"";
            return 1;
        }
        options.failAfter = number;
    }
    return 0;
}
