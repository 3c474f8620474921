/*
 * Turns the pin names of the board settings into indexes into the device's pin list, then damages
 * the result where the settings ask for faults. Serial and parallel flashes take separate
 * branches, the serial one returning early. Both look up the names first and apply stuck and open
 * lines afterwards, so a pin the device lacks is reported even for a line that is to be left open.
 * On failure the wiring is partly filled.
 */
#include "sim/SimWiring.h"

#include <cctype>
#include <string>
#include <utility>

#include "base/Text.h"

namespace {

// The first pin with a matching name wins. Unnamed pins are skipped, so an empty name fails like
// an unknown one. On failure `pin` keeps its old value.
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
    if (config.spi) {
        const std::string* names[] = {&config.mosiPin, &config.misoPin, &config.wpPin, &config.holdPin};
        static constexpr const char* kLines[] = {"MOSI", "MISO", "WP", "HOLD"};
        if (Find(device, "SCK", config.sckPin, wiring.sckPin, reason) != 0) return 1;
        if (Find(device, "CS", config.csPin, wiring.csPin, reason) != 0) return 1;
        // An empty name leaves the line at -1 without a lookup; SCK and CS above get no such
        // exemption.
        for (int k = 0; k < 4; ++k)
            if (!names[k]->empty() && Find(device, kLines[k], *names[k], wiring.ioPins[k], reason) != 0) return 1;
        if (config.stuckLine >= 0 && config.stuckLine < 4) {
            wiring.stuckMask = 1u << config.stuckLine;
            wiring.stuckLevels = config.stuckLevel != 0 ? wiring.stuckMask : 0;
        }
        const std::string& open = config.openLine;
        if (EqualNoCase(open, "SCK")) wiring.sckPin = -1;
        if (EqualNoCase(open, "CS")) wiring.csPin = -1;
        for (int k = 0; k < 4; ++k)
            if (EqualNoCase(open, kLines[k])) wiring.ioPins[k] = -1;
        return 0;
    }
    // The settings decide the bus widths; each entry is unwired until its lookup succeeds.
    wiring.addrPins.assign(config.addrPins.size(), -1);
    wiring.dataPins.assign(config.dataPins.size(), -1);
    for (size_t k = 0; k < config.addrPins.size(); ++k)
        if (Find(device, "A" + std::to_string(k), config.addrPins[k], wiring.addrPins[k], reason) != 0) return 1;
    for (size_t j = 0; j < config.dataPins.size(); ++j)
        if (Find(device, "D" + std::to_string(j), config.dataPins[j], wiring.dataPins[j], reason) != 0) return 1;
    if (Find(device, "RD", config.rdPin, wiring.rdPin, reason) != 0) return 1;
    if (Find(device, "WR", config.wrPin, wiring.wrPin, reason) != 0) return 1;
    if (Find(device, "CS", config.csPin, wiring.csPin, reason) != 0) return 1;

    // The swap must come before the open line is cut: with D0 and D1 swapped and D0 open, the pin
    // configured for D1 is the one lost. An index outside the data bus cancels the swap.
    const int swapA = config.swapLines[0], swapB = config.swapLines[1];
    const auto lines = static_cast<int>(wiring.dataPins.size());
    if (swapA >= 0 && swapA < lines && swapB >= 0 && swapB < lines)
        std::swap(wiring.dataPins[static_cast<size_t>(swapA)], wiring.dataPins[static_cast<size_t>(swapB)]);
    // The limit of 32 keeps the shift inside the 32-bit mask on wider buses.
    if (config.stuckLine >= 0 && config.stuckLine < lines && config.stuckLine < 32) {
        wiring.stuckMask = 1u << config.stuckLine;
        wiring.stuckLevels = config.stuckLevel != 0 ? wiring.stuckMask : 0;
    }
    const std::string& open = config.openLine;
    if (EqualNoCase(open, "RD")) wiring.rdPin = -1;
    if (EqualNoCase(open, "WR")) wiring.wrPin = -1;
    if (EqualNoCase(open, "CS")) wiring.csPin = -1;
    if (open.size() >= 2 && std::isdigit(static_cast<unsigned char>(open[1]))) {
        const size_t index = static_cast<size_t>(std::stoul(open.substr(1)));
        std::vector<int>& pins = (open[0] == 'A' || open[0] == 'a') ? wiring.addrPins : wiring.dataPins;
        if (index < pins.size()) pins[index] = -1;
    }
    return 0;
}
