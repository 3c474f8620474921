#include "sim/SimWiring.h"

#include <cctype>

#include "base/Text.h"

namespace {

int Find(const SimDeviceDescription& device, const std::string& line, const std::string& name,
         int& pin, std::string& reason) {
    for (size_t i = 0; i < device.pins.size(); ++i) {
        if (!device.pins[i].pinName.empty() && EqualNoCase(device.pins[i].pinName, name)) {
            pin = static_cast<int>(i);
            return 0;
        }
    }
    reason = "flash line " + line + " names pin " + name + ", which the device lacks";
    return 1;
}

}  // namespace

int WireSimFlash(const SimBoardConfig& config, const SimDeviceDescription& device, SimWiring& wiring,
                 std::string& reason) {
    wiring = SimWiring();
    wiring.addrPins.assign(config.addrPins.size(), -1);
    wiring.dataPins.assign(config.dataPins.size(), -1);
    for (size_t k = 0; k < config.addrPins.size(); ++k)
        if (Find(device, "A" + std::to_string(k), config.addrPins[k], wiring.addrPins[k], reason) != 0) return 1;
    for (size_t j = 0; j < config.dataPins.size(); ++j)
        if (Find(device, "D" + std::to_string(j), config.dataPins[j], wiring.dataPins[j], reason) != 0) return 1;
    if (Find(device, "RD", config.rdPin, wiring.rdPin, reason) != 0) return 1;
    if (Find(device, "WR", config.wrPin, wiring.wrPin, reason) != 0) return 1;
    if (Find(device, "CS", config.csPin, wiring.csPin, reason) != 0) return 1;
    return 0;
}
