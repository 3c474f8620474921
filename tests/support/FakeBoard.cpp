/*
 * Simulates a JTAG device with a flash memory on its pins, seen from the parallel port that the
 * cable drives. Port writes become TAP clocks in Clock, which shifts the registers and, on
 * boundary scans, calls Capture to sample the pins and Update to act on new pin levels. Latched
 * cells set the levels on the address, data and strobe lines, and from these the board works out
 * flash reads, write cycles and faults. Faults and cycles are only recorded, so a test has to look
 * at them afterwards.
 */
#include "support/FakeBoard.h"

#include <array>
#include <cstddef>
#include <memory>

#include "cable/BitBangCable.h"
#include "cable/OpenCable.h"
#include "device/PinType.h"
#include "cable/TapState.h"
#include "setup/FlashProgrammer.h"

namespace {
constexpr uint16_t kDataPort = 0x378;
constexpr uint16_t kStatusPort = 0x379;
}  // namespace

FakeBoard::FakeBoard(int width, int lines) : dataWidth(width), addrWidth(lines) {
    int line = 0;
    auto next = [&line] {
        FakeCells cells{3 * line, 3 * line + 1, 3 * line + 2};
        ++line;
        return cells;
    };
    for (int k = 0; k < addrWidth; ++k) addrLines.push_back(next());
    for (int j = 0; j < 8 * dataWidth; ++j) dataLines.push_back(next());
    csLine = next();
    wrLine = next();
    rdLine = next();
    cellCount = 3 * line;
    shift.assign(static_cast<size_t>(cellCount), 0);
    latch.assign(static_cast<size_t>(cellCount), 0);
    safeValues.assign(static_cast<size_t>(cellCount), 0);
    for (int c = 0; c < cellCount; c += 3) {
        safeValues[static_cast<size_t>(c)] = 1 - kEnable;  // drivers off
        safeValues[static_cast<size_t>(c + 1)] = 1;
    }
    // The shift gives dataWidth bytes for each address: 2 << 4 is 32 bytes, or 16 words of 2
    // bytes. They start as 0xFF because writes can only clear bits.
    memory.assign(static_cast<size_t>(dataWidth) << addrWidth, 0xFF);
}

// Describes the device to the programmer directly, without a BSDL file or a chain scan, using the
// cell numbers the board gave its own lines. The result is that of the pin assignment. The board
// pointer handed back does not own the board.
int FakeBoard::Attach(FlashProgrammer& programmer, FakeBoard*& board, int dataWidth,
                      int addrWidth) {
    auto owned = std::make_unique<FakeBoard>(dataWidth, addrWidth);
    board = owned.get();
    ScanChain& chain = programmer.chain;
    BsdlDevice& device = chain.device;
    device.Clear();
    device.instructionLength = kIrLength;
    device.extestOpcode = kExtest;
    device.sampleOpcode = kSample;
    device.bypassOpcode = kBypass;
    device.idcodeOpcode = 0xFFFFFFFF;
    device.idMask = 0;
    device.SetBoundaryLength(board->cellCount);
    device.safeValues = board->safeValues;

    FlashConfig& config = programmer.config;
    config.dataWidth = dataWidth;
    config.addrWidth = addrWidth;
    // Pins are named by their position in the device. If the count starts at 0, 4 address lines
    // and 2 data bytes give P1 to P4, P5 to P20, then P21 to P23 for CS, WR and RD.
    auto addPin = [&](const FakeCells& cells, const std::string& port) {
        const int index = device.PinCount();
        BsdlPin& pin = device.AddPin(BsdlPin(port));
        pin.pinName = "P" + std::to_string(index + 1);
        pin.type = PIN_INOUT;
        pin.controlCell = cells.control;
        pin.outputCell = cells.output;
        pin.inputCell = cells.input;
        pin.enableValue = kEnable;
        return pin.pinName;
    };
    for (int k = 0; k < addrWidth; ++k)
        config.addrPinNames[static_cast<size_t>(k)] =
            addPin(board->addrLines[static_cast<size_t>(k)], "A" + std::to_string(k));
    for (int j = 0; j < 8 * dataWidth; ++j)
        config.dataPinNames[static_cast<size_t>(j)] =
            addPin(board->dataLines[static_cast<size_t>(j)], "D" + std::to_string(j));
    config.csName = addPin(board->csLine, "CS");
    config.wrName = addPin(board->wrLine, "WR");
    config.rdName = addPin(board->rdLine, "RD");
    chain.totalCells = board->cellCount;
    chain.deviceCount = 1;

    const int assigned = programmer.pinMap.Assign(config, chain.device);
    // Ownership of the board passes to the cable here, so the caller's pointer is good only while
    // that cable keeps it.
    programmer.SetCable(std::make_unique<BitBangCable>(std::move(owned)));
    OpenCable(*programmer.cable, 0);
    return assigned;
}

// Bit 0 is TCK, bit 1 TMS, bit 2 TRST (active low) and bit 6 TDI. After 0x04, writing 0x47 is a
// rising edge with TMS and TDI high; writing 0x47 again clocks nothing.
void FakeBoard::Write(uint16_t address, uint8_t value) {
    ++portAccesses;
    if (address != kDataPort) return;
    lastWritten = value;
    const bool rising = (lastData & 0x01) == 0 && (value & 0x01) != 0;
    // Stored before the TRST check, so a clock line raised during reset does not count as an edge
    // once TRST is released.
    lastData = value;
    if ((value & 0x04) == 0) {  // TRST asserted
        state = TapState::TestLogicReset;
        instruction = kBypass;
        return;
    }
    if (rising) Clock((value & 0x02) != 0, (value & 0x40) != 0);
}

// TDO appears in bit 4 and depends on the state after the last clock; reading does not shift.
// Outside the two shift states it reads 0.
uint8_t FakeBoard::Read(uint16_t address) {
    ++portAccesses;
    if (address != kStatusPort) return 0xFF;
    int tdo = 0;
    if (state == TapState::ShiftDr)
        tdo = (instruction == kSample || instruction == kExtest) ? shift[0] : bypassBit;
    else if (state == TapState::ShiftIr)
        tdo = static_cast<int>(irShift & 1);
    return tdo != 0 ? 0x10 : 0x00;
}

// The value is sampled now, because later clocks would change TDO, but with queuesReads on the
// target holds 0xEE until a sync delivers it. A read without a target still takes a number, which
// keeps the numbering in step with the calls.
void FakeBoard::ReadLater(uint16_t address, uint8_t* target) {
    const uint8_t value = Read(address);
    if (!queuesReads) {
        if (target != nullptr) *target = value;
        return;
    }
    ++readsQueued;
    if (target == nullptr) return;
    *target = 0xEE;
    queued.push_back({target, value, readsQueued});
}

// Delivers the queued reads numbered up to count. With 3, 4 and 5 queued and a count of 4, the
// first two are delivered and 5 stays. The queue is in rising order, so the loop can stop at the
// first larger number. A call that delivers nothing is no round trip.
int FakeBoard::SyncReads(uint64_t count) {
    if (!syncsInPart) return Sync();
    size_t delivered = 0;
    while (delivered < queued.size() && queued[delivered].number <= count) {
        *queued[delivered].target = queued[delivered].value;
        ++delivered;
    }
    if (delivered == 0) return 0;
    ++roundTrips;
    queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(delivered));
    if (!queued.empty()) ++partialSyncs;
    mostLeftQueued = std::max(mostLeftQueued, queued.size());
    return 0;
}

int FakeBoard::Sync() {
    if (queued.empty()) return 0;
    ++roundTrips;
    for (const QueuedRead& read : queued) *read.target = read.value;
    queued.clear();
    return 0;
}

// The work of the current state is done first and the state moves afterwards, so capture and shift
// happen on the edge that leaves or repeats their state, while the update states act on entry.
void FakeBoard::Clock(bool tms, bool tdi) {
    const bool boundary = instruction == kSample || instruction == kExtest;
    switch (state) {
        case TapState::CaptureDr:
            if (boundary) Capture();
            bypassBit = false;
            break;
        case TapState::ShiftDr:
            if (boundary) {
                // Cell 0 is nearest TDO and leaves first; the new bit enters at the highest cell.
                // After as many clocks as there are cells, the first bit sent is in cell 0.
                for (size_t i = 0; i + 1 < shift.size(); ++i) shift[i] = shift[i + 1];
                shift.back() = tdi ? 1 : 0;
            } else {
                bypassBit = tdi;
            }
            break;
        case TapState::CaptureIr:
            irShift = 0x1;
            break;
        case TapState::ShiftIr:
            // New bits enter at the top, so after kIrLength clocks the first one sent is bit 0 of
            // the opcode.
            irShift = (irShift >> 1) | (tdi ? 1u << (kIrLength - 1) : 0u);
            break;
        default:
            break;
    }
    state = NextTapState(state, tms ? 1 : 0);
    if (state == TapState::UpdateDr) {
        ++updateDrCount;
        // The hook runs before the latch is refreshed, so it sees the old pin levels with the new
        // bits in the shift register.
        if (onUpdateDr) onUpdateDr();
        if (boundary) {
            ++boundaryUpdates;
            // SAMPLE fills the latch too without driving a pin; those values reach the lines as
            // soon as EXTEST becomes the instruction. Update waits for the next boundary scan
            // under EXTEST.
            latch = shift;
            if (instruction == kExtest) Update();
        }
    } else if (state == TapState::UpdateIr) {
        instruction = irShift & ((1u << kIrLength) - 1);
    } else if (state == TapState::TestLogicReset) {
        instruction = kBypass;
    }
}

bool FakeBoard::Driven(const FakeCells& line) const {
    return instruction == kExtest && latch[static_cast<size_t>(line.control)] == kEnable;
}

// Level the device puts on a line; an undriven line reads as the pull-up level.
int FakeBoard::DeviceLevel(const FakeCells& line) const {
    if (!Driven(line)) return 1;
    return latch[static_cast<size_t>(line.output)] != 0 ? 1 : 0;
}

// Undriven strobes read as 1, so outside EXTEST the flash is never selected.
bool FakeBoard::FlashDrives() const {
    return DeviceLevel(csLine) == 0 && DeviceLevel(rdLine) == 0 && DeviceLevel(wrLine) == 1;
}

uint32_t FakeBoard::Address() const {
    uint32_t address = 0;
    for (int k = 0; k < addrWidth; ++k)
        if (DeviceLevel(addrLines[static_cast<size_t>(k)]) != 0) address |= 1u << k;
    return address;
}

// Only input cells receive a level; control and output cells capture 0.
void FakeBoard::Capture() {
    const bool flash = FlashDrives();
    const size_t word = static_cast<size_t>(Address()) * static_cast<size_t>(dataWidth);
    for (size_t c = 0; c < shift.size(); ++c) shift[c] = 0;
    auto capture = [&](const FakeCells& line, int level) {
        shift[static_cast<size_t>(line.input)] = level;
    };
    for (const FakeCells* line : {&csLine, &wrLine, &rdLine}) capture(*line, DeviceLevel(*line));
    for (const FakeCells& line : addrLines) capture(line, DeviceLevel(line));
    for (size_t j = 0; j < dataLines.size(); ++j) {
        int level = DeviceLevel(dataLines[j]);
        if (!Driven(dataLines[j]) && flash) level = (memory[word + j / 8] >> (j % 8)) & 1;
        capture(dataLines[j], level);
    }
}

// Finds write cycles by comparing the strobes with those of the previous update: a cycle opens
// when CS and WR are both low and closes when either rises.
void FakeBoard::Update() {
    bool deviceDrivesData = false;
    for (const FakeCells& line : dataLines) deviceDrivesData = deviceDrivesData || Driven(line);
    if (FlashDrives() && deviceDrivesData) faults.push_back("data line contention");
    const bool nowWriting = DeviceLevel(csLine) == 0 && DeviceLevel(wrLine) == 0;
    if (nowWriting && DeviceLevel(rdLine) == 0) faults.push_back("write cycle with RD low");
    if (nowWriting && !writing) latchedAddress = Address();
    if (!nowWriting && writing) {
        // Data is taken from the update that ends the cycle, so that scan must still drive it; an
        // undriven line counts as 1.
        uint32_t value = 0;
        for (size_t j = 0; j < dataLines.size(); ++j)
            if (DeviceLevel(dataLines[j]) != 0) value |= 1u << j;
        if (latchedAddress != Address()) faults.push_back("address changed during write");
        cycles.push_back({latchedAddress, value});
        const size_t word = static_cast<size_t>(latchedAddress) * static_cast<size_t>(dataWidth);
        // The low byte goes to the lower offset, as Capture reads it. Writes can only clear bits:
        // 0x3C over 0xF0 leaves 0x30. Command cycles are not told apart, so they change the memory
        // as well.
        for (int b = 0; b < dataWidth; ++b)
            memory[word + static_cast<size_t>(b)] &= static_cast<uint8_t>(value >> (8 * b));
    }
    writing = nowWriting;
}
