/*
 * Fills a SimJlinkOptions from the FCD file, key by key in a fixed order, with the parsing of
 * counts and switches left to the shared key readers. The first bad value ends the run with its
 * reason. Keys handled before that have already been written into the options, so after a failure
 * the options are partly updated and the caller has to give them up.
 */
#include "sim/SimJlinkOptions.h"

#include "base/Text.h"
#include "sim/SimProbeKeys.h"

int LoadSimJlinkOptions(const std::string& fcdPath, SimJlinkOptions& options, std::string& reason) {
    const std::string serials = SimProbeKey(fcdPath, "JlinkSerial");
    if (!serials.empty()) {
        // A given list replaces the default serial instead of adding to it.
        options.serials.clear();
        size_t at = 0;
        // With <=, a trailing comma still yields a last, empty piece, which is refused: "12,"
        // gives "12" and then "", while "12" leaves at one past the size and ends the loop.
        while (at <= serials.size()) {
            const size_t comma = std::min(serials.find(',', at), serials.size());
            const std::string one = Trim(std::string_view(serials).substr(at, comma - at));
            uint64_t value = 0;
            // Ten digits hold every 32-bit number and keep std::stoull from overflowing; the range
            // check below then refuses 4294967296 and up.
            bool good = !one.empty() && one.size() <= 10;
            for (char c : one) good = good && c >= '0' && c <= '9';
            if (good) value = std::stoull(one);
            if (!good || value > 0xFFFFFFFFu) {
                reason = "[Simulator] JlinkSerial must be decimal serial numbers separated by commas, not \"" +
                         serials + "\"";
                return 1;
            }
            options.serials.push_back(static_cast<uint32_t>(value));
            at = comma + 1;
        }
    }
    // SimProbeNumber works on 64 bits and leaves number alone when the key is absent, so it starts
    // from the present value.
    uint64_t number = static_cast<uint64_t>(options.hardwareMajor);
    if (SimProbeNumber(fcdPath, "JlinkHardware", 255, number, reason) != 0) return 1;
    options.hardwareMajor = static_cast<int>(number);
    number = options.freeMemory;
    if (SimProbeNumber(fcdPath, "JlinkFreeMemory", 1u << 24, number, reason) != 0) return 1;
    options.freeMemory = static_cast<uint32_t>(number);
    const std::string refuse = SimProbeKey(fcdPath, "JlinkRefuse");
    if (!refuse.empty()) {
        if (EqualNoCase(refuse, "permission"))
            options.refuse = SimJlinkOptions::Refuse::Permission;
        else if (EqualNoCase(refuse, "busy"))
            options.refuse = SimJlinkOptions::Refuse::Busy;
        else if (EqualNoCase(refuse, "none"))
            options.refuse = SimJlinkOptions::Refuse::None;
        else {
            reason = "[Simulator] JlinkRefuse must be permission, busy or none, not \"" + refuse + "\"";
            return 1;
        }
    }
    if (SimProbeSwitch(fcdPath, "JlinkNoJtag", options.noJtag, reason) != 0) return 1;
    if (SimProbeNumber(fcdPath, "JlinkUnplugAfter", 1'000'000'000'000ull, options.unplugAfter, reason) != 0) return 1;
    return SimProbeNumber(fcdPath, "JlinkErrorAfter", 1'000'000'000'000ull, options.errorAfter, reason);
}
