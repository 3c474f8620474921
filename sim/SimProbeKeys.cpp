/*
 * Looks up keys of the FCD file's Simulator section and checks their text. SimProbeKey does the
 * lookup for the other two, which write to the caller's value only once the whole text has passed.
 */
#include "sim/SimProbeKeys.h"

#include "base/Text.h"
#include "platform/Ini.h"

std::string SimProbeKey(const std::string& fcdPath, const char* key) {
    return Trim(IniGetString("Simulator", key, "", 256, fcdPath));
}

int SimProbeNumber(const std::string& fcdPath, const char* key, uint64_t limit, uint64_t& value, std::string& reason) {
    const std::string text = SimProbeKey(fcdPath, key);
    if (text.empty()) return 0;
    uint64_t result = 0;
    for (char c : text) {
        // Testing the limit before each multiplication keeps result from growing past ten times
        // the limit plus nine. With limit 255, "2555" ends the loop at 2555 and is refused below.
        if (c < '0' || c > '9' || result > limit) {
            result = limit + 1;
            break;
        }
        result = result * 10 + static_cast<uint64_t>(c - '0');
    }
    if (result > limit) {
        reason = std::string("[Simulator] ") + key + " must be a decimal number up to " + std::to_string(limit) +
                 ", not \"" + text + "\"";
        return 1;
    }
    value = result;
    return 0;
}

int SimProbeSwitch(const std::string& fcdPath, const char* key, bool& value, std::string& reason) {
    const std::string text = SimProbeKey(fcdPath, key);
    if (text.empty()) return 0;
    if (EqualNoCase(text, "yes") || EqualNoCase(text, "no")) {
        value = EqualNoCase(text, "yes");
        return 0;
    }
    reason = std::string("[Simulator] ") + key + " must be yes or no, not \"" + text + "\"";
    return 1;
}
