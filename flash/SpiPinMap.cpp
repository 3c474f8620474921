/*
 * Resolves the pin names of a serial flash's lines into scan-bus handles and records what the
 * cells of each pin permit. Assign clears the map, then runs one loop over a table whose rows
 * point at the members to fill, and stops at the first line that cannot be served. A failed Assign
 * can leave some handles set, so the map is usable only after it returned 0. Of and Senses then
 * look lines up without further checks.
 */
#include "flash/SpiPinMap.h"

#include "device/BsdlDevice.h"
#include "device/BsdlPin.h"

// MISO has no SpiLine value, so it is reached through its member. An optional line that is not
// wired gives a handle whose Valid() is false.
BusPin SpiPinMap::Of(SpiLine line) const {
    switch (line) {
        case SpiLine::Sck: return sck;
        case SpiLine::Mosi: return mosi;
        case SpiLine::Cs: return cs;
        case SpiLine::Wp: return wp;
        case SpiLine::Hold: return hold;
    }
    return {};
}

int SpiPinMap::Assign(const SpiPinNames& names, BsdlDevice& device, std::string& reason) {
    *this = SpiPinMap();
    struct Line {
        const char* key;
        const std::string* name;
        BusPin* handle;
        bool drives, senses, optional;
        int index;  // SpiLine, -1 for MISO
    } lines[] = {
        {"SCK", &names.sck, &sck, true, false, false, static_cast<int>(SpiLine::Sck)},
        {"MOSI", &names.mosi, &mosi, true, false, false, static_cast<int>(SpiLine::Mosi)},
        {"MISO", &names.miso, &miso, false, true, false, -1},
        {"CS", &names.cs, &cs, true, false, false, static_cast<int>(SpiLine::Cs)},
        {"WP", &names.wp, &wp, true, false, true, static_cast<int>(SpiLine::Wp)},
        {"HOLD", &names.hold, &hold, true, false, true, static_cast<int>(SpiLine::Hold)},
    };
    // A skipped optional line leaves its entry null, which can never equal a pin that was found.
    const BsdlPin* taken[6] = {};
    bool releasable = true;
    for (size_t i = 0; i < 6; ++i) {
        Line& line = lines[i];
        if (line.name->empty()) {
            if (line.optional) continue;
            reason = std::string("serial flash line ") + line.key + " has no pin in the FCD file";
            return 1;
        }
        BsdlPin* pin = device.FindPin(*line.name);
        if (pin == nullptr) {
            reason = std::string("serial flash line ") + line.key + " names pin " + *line.name + ", which the device lacks";
            return 1;
        }
        for (size_t j = 0; j < i; ++j) {
            if (taken[j] == pin) {
                reason = std::string("serial flash lines ") + lines[j].key + " and " + line.key + " both name pin " +
                         *line.name;
                return 1;
            }
        }
        taken[i] = pin;
        if (line.drives && !pin->HasOutput()) {
            reason = std::string("serial flash line ") + line.key + ": pin " + *line.name + " cannot be driven";
            return 1;
        }
        if (line.senses && !pin->HasInput()) {
            reason = std::string("serial flash line ") + line.key + ": pin " + *line.name + " cannot be sensed";
            return 1;
        }
        *line.handle = BusPin::Of(device, pin);
        // MISO's index of -1 keeps it out of `senses`, which has five entries.
        if (line.index >= 0) senses[line.index] = pin->HasInput();
        // Only wired lines are judged here; the Valid() tests below rule out quad reads when WP or
        // HOLD is missing.
        if (line.handle == &mosi || line.handle == &wp || line.handle == &hold)
            releasable = releasable && pin->HasControl() && pin->HasInput();
    }
    quadCapable = wp.Valid() && hold.Valid() && releasable;
    return 0;
}
