/*
 * Joins the flash's JTAG device to the flash model and watches the other devices on the chain. Pin
 * changes go out through PinsChanged, which turns driver states into flash lines and passes them
 * to the flash with the simulated time; ResolvePinLevels brings the flash's output back into the
 * levels the device samples. After a falling TCK edge or a reset, CheckOthers compares the other
 * devices' instructions with those last seen. These paths append to one fault list and then call
 * KeepFaults with the list's earlier size, so that its limit holds. BuildSimBoard puts a board
 * together from settings and is the place where descriptions are checked before use.
 */
#include "sim/SimBoard.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "sim/SimChainMembers.h"

SimBoard::SimBoard(SimDeviceDescription deviceDescription, SimFlashConfig flashConfig,
                   std::vector<uint8_t> memory, SimWiring flashWiring)
    : device(std::move(deviceDescription)),
      flash(std::make_unique<SimFlash>(std::move(flashConfig), std::move(memory))),
      wiring(std::move(flashWiring)) {
    // The device receives this board's address, so the board has to stay where it was constructed;
    // BuildSimBoard creates it on the heap and moves only the pointer.
    device.SetPinBus(this);
}

SimBoard::SimBoard(SimDeviceDescription deviceDescription, SimSpiFlashConfig flashConfig,
                   std::vector<uint8_t> memory, SimWiring flashWiring)
    : device(std::move(deviceDescription)),
      spiFlash(std::make_unique<SimSpiFlash>(std::move(flashConfig), std::move(memory))),
      wiring(std::move(flashWiring)) {
    device.SetPinBus(this);
}

// N descriptions give N + 1 places, so a target equal to N is valid and puts the flash's device
// nearest TDI. With two descriptions and target 1, taps becomes others[0], device, others[1], and
// otherPlaces becomes 0, 2. The position is checked before anything is cleared, so a refused call
// keeps the earlier placement.
int SimBoard::PlaceInChain(int targetPosition, std::vector<SimDeviceDescription> descriptions, std::string& reason) {
    if (targetPosition < 0 || static_cast<size_t>(targetPosition) > descriptions.size()) {
        reason = "the flash's device at chain place " + std::to_string(targetPosition) +
                 " lies outside a chain of " + std::to_string(descriptions.size() + 1) + " devices";
        return 1;
    }
    others.clear();
    otherPlaces.clear();
    otherWords.clear();
    taps.clear();
    // Runs through the descriptions while `place` runs through the chain; past the target it lags
    // one behind.
    size_t next = 0;
    for (size_t place = 0; place <= descriptions.size(); ++place) {
        if (place == static_cast<size_t>(targetPosition)) {
            taps.push_back(&device);
            continue;
        }
        others.push_back(std::make_unique<SimJtagDevice>(std::move(descriptions[next++])));
        otherPlaces.push_back(place);
        // The starting word is the baseline for CheckOthers, which then reports changes and not
        // the state the device began in.
        otherWords.push_back(others.back()->InstructionWord());
        taps.push_back(others.back().get());
    }
    // A device already in EXTEST at this point must not count as having entered it.
    targetInExtest = device.Instruction() == SimInstruction::Extest;
    return 0;
}

void SimBoard::CheckOthers() {
    for (size_t i = 0; i < others.size(); ++i) {
        const SimJtagDevice& tap = *others[i];
        const uint32_t word = tap.InstructionWord();
        // This runs on falling TCK edges, so without the comparison one wrong instruction would be
        // reported again on the next clock.
        if (word == otherWords[i]) continue;
        otherWords[i] = word;
        const SimDeviceDescription& d = tap.Description();
        // Shifting a 32-bit 1 by 32 is undefined, hence the separate case. A length of 5 gives
        // 0x1F; the all-ones word is BYPASS in IEEE 1149.1.
        const uint32_t ones = d.instructionLength >= 32 ? 0xFFFFFFFFu : (1u << d.instructionLength) - 1u;
        if (word == ones || word == (d.bypassOpcode & ones) || word == (d.idcodeOpcode & ones)) continue;
        const size_t before = faults.size();
        faults.push_back({SimFaultKind::MemberInstruction, nowUs, static_cast<uint32_t>(otherPlaces[i]), word});
        KeepFaults(before);
    }
    // The flash's device drives the board's lines from here on: every other device must be in
    // BYPASS (one in SAMPLE or EXTEST has its fault from the check above).
    const bool extest = device.Instruction() == SimInstruction::Extest;
    // Acts on the change into EXTEST, not on the state. targetInExtest must therefore be updated
    // after this block.
    if (extest && !targetInExtest) {
        ++extestEntries;
        for (size_t i = 0; i < others.size(); ++i) {
            // IDCODE passes the loop above without a fault, which is why it is looked for again
            // here.
            if (others[i]->Instruction() != SimInstruction::Idcode) continue;
            const size_t before = faults.size();
            faults.push_back({SimFaultKind::MemberInstruction, nowUs, static_cast<uint32_t>(otherPlaces[i]),
                              others[i]->InstructionWord()});
            KeepFaults(before);
        }
    }
    targetInExtest = extest;
}

void SimBoard::CheckEndState() {
    for (size_t i = 0; i < others.size(); ++i) {
        const SimJtagDevice& tap = *others[i];
        // In Test-Logic-Reset a device with an ID register holds IDCODE and not BYPASS, so the
        // state is accepted whatever the instruction.
        if (tap.State() == TapState::TestLogicReset || tap.Instruction() == SimInstruction::Bypass) continue;
        const size_t before = faults.size();
        faults.push_back({SimFaultKind::MemberLeftActive, nowUs, static_cast<uint32_t>(otherPlaces[i]),
                          tap.InstructionWord()});
        KeepFaults(before);
    }
}

void SimBoard::SpiPinsChanged() {
    SimSpiLines lines;
    lines.cs = LineLevel(wiring.csPin) != 0;
    lines.sck = LineLevel(wiring.sckPin) != 0;
    lines.io = 0;
    // A line without a pin (below 0) reads 1 through LineLevel, like an undriven one, and its bit
    // in `driven` stays 0.
    for (int k = 0; k < 4; ++k) {
        const int pin = wiring.ioPins[k];
        lines.io |= static_cast<uint8_t>(LineLevel(pin) << k);
        if (pin >= 0 && device.PinDriven(pin)) lines.driven |= static_cast<uint8_t>(1u << k);
    }
    // The stuck level replaces the driven one before the flash sees it. With mask 0x4 and levels
    // 0x4, IO2 reads high whatever the device drives. stuckLevels may have bits only inside
    // stuckMask, or it would force other lines high.
    lines.io = static_cast<uint8_t>((lines.io & ~wiring.stuckMask) | wiring.stuckLevels);
    lastSpiLines = lines;
    const size_t before = faults.size();
    spiFlash->SetLines(nowUs, lines, faults);
    KeepFaults(before);
}

// Overwrites entries of `levels` for stuck lines and for lines that the flash drives and the
// device does not. The others keep the value the caller put there.
void SimBoard::ResolveSpiLevels(std::vector<uint8_t>& levels) {
    const uint8_t driven = spiFlash->DrivenLines();
    const uint8_t output = spiFlash->OutputLevels();
    for (int k = 0; k < 4; ++k) {
        const int pin = wiring.ioPins[k];
        if (pin < 0 || static_cast<size_t>(pin) >= levels.size()) continue;
        const uint32_t bit = 1u << k;
        if ((wiring.stuckMask & bit) != 0)  // a stuck line shows its level whoever drives it
            levels[static_cast<size_t>(pin)] = (wiring.stuckLevels & bit) != 0 ? 1 : 0;
        else if ((driven & bit) != 0 && !device.PinDriven(pin))
            levels[static_cast<size_t>(pin)] = (output & bit) != 0 ? 1 : 0;
    }
}

void SimBoard::PinsChanged(const SimJtagDevice&) {
    if (spiFlash) return SpiPinsChanged();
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
    flash->SetLines(nowUs, lines, faults);
    // Read after SetLines, because the new strobe levels decide whether the flash drives its
    // outputs.
    const uint32_t both = flash->OutputEnabled() ? deviceDriven : 0;
    // Reports lines that have just come into contention, so a lasting conflict gives one fault. If
    // 0x00FF was in conflict and now 0x01FF is, bit 8 is new and the fault carries the full
    // 0x01FF.
    if ((both & ~contentionLines) != 0) faults.push_back({SimFaultKind::Contention, nowUs, lines.address, both});
    contentionLines = both;
    // `before` was taken ahead of SetLines, so this one call covers the flash's faults and the
    // contention fault.
    KeepFaults(before);
}

void SimBoard::ResolvePinLevels(const SimJtagDevice&, std::vector<uint8_t>& levels) {
    if (spiFlash) return ResolveSpiLevels(levels);
    const bool output = flash->OutputEnabled();
    // With the flash's outputs off and no stuck line there is nothing to overlay.
    if (!output && wiring.stuckMask == 0) return;
    const uint32_t word = output ? flash->Output(nowUs) : 0;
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

// Cuts the list back to the limit and counts what it removes, so FaultCount still gives the full
// number. With 9999 faults before and 10002 now, 2 are dropped and 10000 stay. The max keeps
// entries that were there before the call.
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
    if (!others.empty()) {
        // Finds the flash's device by its address in taps; the bound leaves `place` a valid index.
        size_t place = 0;
        while (place + 1 < taps.size() && taps[place] != &device) ++place;
        std::snprintf(line, sizeof line, "chain: %zu devices, the flash's device at place %zu entered EXTEST %llu times\n",
                      taps.size(), place, static_cast<unsigned long long>(extestEntries));
        text += line;
    }
    if (spiFlash)
        std::snprintf(line, sizeof line,
                      "summary: %llu port accesses, %llu us simulated, %llu pages programmed, "
                      "%llu 4 KiB sectors erased, %llu faults\n",
                      static_cast<unsigned long long>(accesses), static_cast<unsigned long long>(nowUs),
                      static_cast<unsigned long long>(spiFlash->PagesProgrammed()),
                      static_cast<unsigned long long>(spiFlash->SectorsErased()),
                      static_cast<unsigned long long>(FaultCount()));
    else
        std::snprintf(line, sizeof line,
                      "summary: %llu port accesses, %llu us simulated, %llu words programmed, "
                      "%llu sectors erased, %llu faults\n",
                      static_cast<unsigned long long>(accesses), static_cast<unsigned long long>(nowUs),
                      static_cast<unsigned long long>(flash->WordsProgrammed()),
                      static_cast<unsigned long long>(flash->SectorsErased()),
                      static_cast<unsigned long long>(FaultCount()));
    text += line;
    // Where the device was left: in EXTEST its boundary cells still drive the flash lines.
    static constexpr const char* kInstructions[] = {"BYPASS", "IDCODE", "SAMPLE", "EXTEST"};
    const bool extest = device.Instruction() == SimInstruction::Extest;
    // The enum value indexes kInstructions, so SimInstruction must keep the order BYPASS, IDCODE,
    // SAMPLE, EXTEST; a new value needs a name here, or the lookup runs past the table.
    text += std::string("end: device ") + (extest ? "in EXTEST" : "out of EXTEST") + " (instruction " +
            kInstructions[static_cast<int>(device.Instruction())] +
            (device.State() == TapState::TestLogicReset ? ", Test-Logic-Reset" : "") + ")\n";
    return text;
}

// `board` is assigned at the very end, so a failure leaves the caller's pointer as it was.
int BuildSimBoard(const SimBoardConfig& config, SimDeviceDescription device, std::vector<uint8_t> memory,
                  std::unique_ptr<SimBoard>& board, std::string& reason) {
    // Replaced before the check, so that the check sees the ID code the board will use.
    if (config.idCodeGiven) device.idCode = config.idCode;
    if (CheckSimDeviceDescription(device, reason) != 0) return 1;
    SimWiring wiring;
    // Looks up the pins in `device`, so it has to run before the description is moved into the
    // board.
    if (WireSimFlash(config, device, wiring, reason) != 0) return 1;
    std::vector<SimDeviceDescription> others;
    if (LoadSimChainMembers(config.chain, others, reason) != 0) return 1;
    auto built = config.spi
                     ? std::make_unique<SimBoard>(std::move(device), config.spiFlash, std::move(memory), std::move(wiring))
                     : std::make_unique<SimBoard>(std::move(device), config.flash, std::move(memory), std::move(wiring));
    // Without other members the board keeps the one-device chain it was constructed with.
    if (!others.empty() && built->PlaceInChain(config.chain.position, std::move(others), reason) != 0) return 1;
    board = std::move(built);
    return 0;
}
