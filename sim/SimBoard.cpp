#include "sim/SimBoard.h"

#include <algorithm>
#include <cstdio>
#include <utility>

SimBoard::SimBoard(SimDeviceDescription deviceDescription, SimFlashConfig flashConfig,
                   std::vector<uint8_t> memory, SimWiring flashWiring)
    : device(std::move(deviceDescription)),
      flash(std::move(flashConfig), std::move(memory)),
      wiring(std::move(flashWiring)) {
    device.SetPinBus(this);
}

void SimBoard::PinsChanged(const SimJtagDevice&) {
    SimFlashLines lines;
    for (size_t k = 0; k < wiring.addrPins.size() && k < 32; ++k)
        lines.address |= static_cast<uint32_t>(LineLevel(wiring.addrPins[k])) << k;
    uint32_t deviceDriven = 0;
    for (size_t j = 0; j < wiring.dataPins.size() && j < 32; ++j) {
        const int pin = wiring.dataPins[j];
        lines.data |= static_cast<uint32_t>(LineLevel(pin)) << j;
        if (pin >= 0 && device.PinDriven(pin)) deviceDriven |= 1u << j;
    }
    lines.data = (lines.data & ~wiring.stuckMask) | wiring.stuckLevels;
    lines.ce = LineLevel(wiring.csPin) != 0;
    lines.we = LineLevel(wiring.wrPin) != 0;
    lines.oe = LineLevel(wiring.rdPin) != 0;
    lastLines = lines;

    const size_t before = faults.size();
    flash.SetLines(nowUs, lines, faults);
    const uint32_t both = flash.OutputEnabled() ? deviceDriven : 0;
    if ((both & ~contentionLines) != 0) faults.push_back({SimFaultKind::Contention, nowUs, lines.address, both});
    contentionLines = both;
    KeepFaults(before);
}

void SimBoard::ResolvePinLevels(const SimJtagDevice&, std::vector<uint8_t>& levels) {
    const bool output = flash.OutputEnabled();
    if (!output && wiring.stuckMask == 0) return;
    const uint32_t word = output ? flash.Output(nowUs) : 0;
    for (size_t j = 0; j < wiring.dataPins.size() && j < 32; ++j) {
        const int pin = wiring.dataPins[j];
        if (pin < 0 || static_cast<size_t>(pin) >= levels.size()) continue;
        const uint32_t bit = 1u << j;
        if ((wiring.stuckMask & bit) != 0)  // a stuck line shows its level whoever drives it
            levels[static_cast<size_t>(pin)] = (wiring.stuckLevels & bit) != 0 ? 1 : 0;
        else if (output && !device.PinDriven(pin))
            levels[static_cast<size_t>(pin)] = static_cast<uint8_t>((word >> j) & 1u);
    }
}

void SimBoard::KeepFaults(size_t before) {
    if (faults.size() <= kMaxKeptFaults) return;
    const size_t extra = faults.size() - std::max(before, kMaxKeptFaults);
    droppedFaults += extra;
    faults.resize(faults.size() - extra);
}

std::string SimBoard::Report() const {
    std::string text;
    char line[160];
    for (const SimFault& fault : faults) {
        std::snprintf(line, sizeof line, "fault at %llu us: %s, address 0x%X, data 0x%X\n",
                      static_cast<unsigned long long>(fault.timeUs), SimFaultName(fault.kind),
                      fault.address, fault.data);
        text += line;
    }
    std::snprintf(line, sizeof line,
                  "summary: %llu port accesses, %llu us simulated, %llu words programmed, "
                  "%llu sectors erased, %llu faults\n",
                  static_cast<unsigned long long>(accesses), static_cast<unsigned long long>(nowUs),
                  static_cast<unsigned long long>(flash.WordsProgrammed()),
                  static_cast<unsigned long long>(flash.SectorsErased()),
                  static_cast<unsigned long long>(FaultCount()));
    text += line;
    return text;
}

int BuildSimBoard(const SimBoardConfig& config, SimDeviceDescription device, std::vector<uint8_t> memory,
                  std::unique_ptr<SimBoard>& board, std::string& reason) {
    if (config.idCodeGiven) device.idCode = config.idCode;
    if (CheckSimDeviceDescription(device, reason) != 0) return 1;
    SimWiring wiring;
    if (WireSimFlash(config, device, wiring, reason) != 0) return 1;
    board = std::make_unique<SimBoard>(std::move(device), config.flash, std::move(memory), std::move(wiring));
    return 0;
}
