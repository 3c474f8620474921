/*
 * Fills the emulated adapter's options from the FCD, trimming each value and checking those with a
 * fixed form. Keys are read one after another, and an absent or blank one leaves its field as the
 * caller set it. The first bad value ends the reading with a reason, and fields set before it stay
 * changed.
 */
#include "sim/SimFtdiOptions.h"

#include <cctype>

#include "platform/Ini.h"
#include "base/Text.h"

namespace {
constexpr int kCapacity = 256;
}

int LoadSimFtdiOptions(const std::string& fcdPath, SimFtdiOptions& options, std::string& reason) {
    const std::string chip = Trim(IniGetString("Simulator", "FtdiChip", "", kCapacity, fcdPath));
    if (!chip.empty()) {
        if (EqualNoCase(chip, "FT2232H")) {
            options.chip = SimFtdiChipKind::Ft2232h;
        } else if (EqualNoCase(chip, "FT2232D")) {
            options.chip = SimFtdiChipKind::Ft2232d;
            // Set before FtdiDescription is read, so a description given in the FCD wins over this
            // one.
            options.description = "Emulated FT2232D";
        } else if (EqualNoCase(chip, "FT232R")) {
            options.chip = SimFtdiChipKind::NoMpsse;
            options.description = "Emulated FT232R";
        } else {
            reason = "[Simulator] FtdiChip must be FT2232H, FT2232D or FT232R, not \"" + chip + "\"";
            return 1;
        }
    }
    const std::string serial = Trim(IniGetString("Simulator", "FtdiSerial", "", kCapacity, fcdPath));
    if (!serial.empty()) options.serial = serial;
    const std::string description = Trim(IniGetString("Simulator", "FtdiDescription", "", kCapacity, fcdPath));
    if (!description.empty()) options.description = description;
    const std::string refuse = Trim(IniGetString("Simulator", "FtdiRefuse", "", kCapacity, fcdPath));
    if (!refuse.empty()) {
        if (EqualNoCase(refuse, "permission"))
            options.refuse = SimFtdiOptions::Refuse::Permission;
        else if (EqualNoCase(refuse, "busy"))
            options.refuse = SimFtdiOptions::Refuse::Busy;
        else if (!EqualNoCase(refuse, "none")) {
            reason = "[Simulator] FtdiRefuse must be permission, busy or none, not \"" + refuse + "\"";
            return 1;
        }
    }
    const std::string unplug = Trim(IniGetString("Simulator", "FtdiUnplugAfter", "", kCapacity, fcdPath));
    if (!unplug.empty()) {
        uint64_t value = 0;
        for (char c : unplug) {
            // Testing the value before it grows keeps it below about 10^13, far from overflow:
            // 1000000000001 passes, but one more digit is refused. Signs and inner spaces are
            // refused too.
            if (!std::isdigit(static_cast<unsigned char>(c)) || value > 1'000'000'000'000ull) {
                reason = "[Simulator] FtdiUnplugAfter must be a decimal byte count, not \"" + unplug + "\"";
                return 1;
            }
            value = value * 10 + static_cast<uint64_t>(c - '0');
        }
        // An explicit 0 means the same as no limit.
        options.unplugAfter = value;
    }
    return 0;
}
