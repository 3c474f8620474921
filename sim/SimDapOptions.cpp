/*
 * Overlays the settings of a simulated DAP probe on the values the caller already put in the
 * options, so those act as defaults. Keys are taken one after another and the first bad one ends
 * the load with 1 and a reason. Fields set before that point keep their new values, so a failed
 * load leaves the options partly updated.
 */
#include "sim/SimDapOptions.h"

#include "base/Text.h"
#include "sim/SimProbeKeys.h"

int LoadSimDapOptions(const std::string& fcdPath, SimDapOptions& options, std::string& reason) {
    uint64_t number = static_cast<uint64_t>(options.version);
    if (SimProbeNumber(fcdPath, "DapVersion", 2, number, reason) != 0) return 1;
    if (number != 1 && number != 2) {
        reason = "[Simulator] DapVersion must be 1 or 2";
        return 1;
    }
    // Must run before the version is stored, since it compares old with new, and before the packet
    // keys are read, so that they can still override 64 and 4. Options that already held version 1
    // keep their own sizes.
    if (number == 1 && options.version != 1) {
        options.packetSize = 64;
        options.packetCount = 4;
    }
    options.version = static_cast<int>(number);
    const std::string serial = SimProbeKey(fcdPath, "DapSerial");
    if (!serial.empty()) options.serial = serial;
    number = options.packetSize;
    if (SimProbeNumber(fcdPath, "DapPacketSize", 65535, number, reason) != 0) return 1;
    options.packetSize = static_cast<uint32_t>(number);
    number = options.packetCount;
    if (SimProbeNumber(fcdPath, "DapPacketCount", 255, number, reason) != 0) return 1;
    options.packetCount = static_cast<uint32_t>(number);
    const std::string refuse = SimProbeKey(fcdPath, "DapRefuse");
    if (!refuse.empty()) {
        if (EqualNoCase(refuse, "permission"))
            options.refuse = SimDapOptions::Refuse::Permission;
        else if (EqualNoCase(refuse, "busy"))
            options.refuse = SimDapOptions::Refuse::Busy;
        else if (EqualNoCase(refuse, "none"))
            options.refuse = SimDapOptions::Refuse::None;
        else {
            reason = "[Simulator] DapRefuse must be permission, busy or none, not \"" + refuse + "\"";
            return 1;
        }
    }
    if (SimProbeSwitch(fcdPath, "DapNoJtag", options.noJtag, reason) != 0) return 1;
    const std::string error = SimProbeKey(fcdPath, "DapErrorOn");
    if (!error.empty()) {
        unsigned value = 0;
        size_t used = 0;
        try {
            // Base 0 takes the radix from the prefix: 0x14, 20 and 024 all give 20.
            value = static_cast<unsigned>(std::stoul(error, &used, 0));
        } catch (...) {
            // The text is not empty here, so a zero count fails the length test below, just as
            // trailing characters do.
            used = 0;
        }
        if (used != error.size() || value > 0xFF) {
            reason = "[Simulator] DapErrorOn must be a command byte such as 0x14, not \"" + error + "\"";
            return 1;
        }
        options.errorOn = static_cast<int>(value);
    }
    constexpr uint64_t kLimit = 1'000'000'000'000ull;
    if (SimProbeNumber(fcdPath, "DapShortAfter", kLimit, options.shortAfter, reason) != 0) return 1;
    if (SimProbeNumber(fcdPath, "DapUnplugAfter", kLimit, options.unplugAfter, reason) != 0) return 1;
    return SimProbeNumber(fcdPath, "DapSilentAfter", kLimit, options.silentAfter, reason);
}
