#include "sim/SimFlash.h"

#include <algorithm>
#include <utility>

namespace {

// Smallest n with 2^n >= value (0 for value 0 or 1).
uint8_t CeilLog2(uint64_t value) {
    uint8_t n = 0;
    while ((uint64_t{1} << n) < value && n < 63) ++n;
    return n;
}

// All ones up to the highest set bit of `value`.
uint32_t MaskCovering(uint32_t value) {
    uint32_t mask = 0;
    while (mask < value) mask = (mask << 1) | 1u;
    return mask;
}

}  // namespace

const char* SimFaultName(SimFaultKind kind) {
    switch (kind) {
        case SimFaultKind::Contention: return "contention";
        case SimFaultKind::CommandWhileBusy: return "command while busy";
        case SimFaultKind::WriteWithReadLow: return "write with RD low";
        case SimFaultKind::MemberInstruction: return "chain member not in BYPASS";
        case SimFaultKind::MemberLeftActive: return "chain member left active";
    }
    return "fault";
}

SimFlash::SimFlash(SimFlashConfig flashConfig, std::vector<uint8_t> contents)
    : config(std::move(flashConfig)), memory(std::move(contents)) {
    memory.resize(config.SizeBytes(), 0xFF);
    wordMask = config.addrWidth >= 32 ? 0xFFFFFFFFu : ((1u << config.addrWidth) - 1u);
    dataMask = config.dataWidth >= 4 ? 0xFFFFFFFFu : ((1u << (8 * config.dataWidth)) - 1u);
    unlockMask = MaskCovering(std::max(config.unlock1, config.unlock2)) & wordMask;  // lines it has
    // A x16 part in byte mode decodes its unlock addresses one bit higher (AAA/555) and shows
    // its query tables at even byte addresses; a part that decodes 555/2AA in x8 mode is taken
    // as a x8-only part with its tables at consecutive addresses.
    queryShift = (config.dataWidth == 1 && config.unlock1 == 0xAAA) ? 1 : 0;
    cfiAddress = 0x55u << queryShift;

    // CFI query table (word offsets), command set 0002.
    std::vector<std::pair<uint32_t, uint32_t>> regions;  // (count, size)
    for (const SimFlashSector& sector : config.sectors) {
        if (!regions.empty() && regions.back().second == sector.size)
            ++regions.back().first;
        else
            regions.push_back({1, sector.size});
    }
    const size_t extended = std::max<size_t>(0x40, 0x2D + 4 * regions.size());
    cfi.assign(extended + 0x10, 0);
    cfi[0x10] = 'Q';
    cfi[0x11] = 'R';
    cfi[0x12] = 'Y';
    cfi[0x13] = 0x02;  // primary command set: AMD/Fujitsu standard
    cfi[0x15] = static_cast<uint8_t>(extended & 0xFF);
    cfi[0x16] = static_cast<uint8_t>(extended >> 8);
    cfi[0x1B] = 0x27;  // Vcc 2.7 V .. 3.6 V
    cfi[0x1C] = 0x36;
    cfi[0x1F] = CeilLog2(config.programTimeUs);
    cfi[0x21] = CeilLog2(config.eraseTimeMs);
    cfi[0x22] = CeilLog2(uint64_t{config.eraseTimeMs} * config.sectors.size());
    cfi[0x23] = 0x04;
    cfi[0x25] = 0x04;
    cfi[0x26] = 0x04;
    cfi[0x27] = CeilLog2(config.SizeBytes());
    cfi[0x28] = config.dataWidth == 1 && queryShift == 0 ? 0x00 : 0x02;  // x8 only, or x8/x16
    cfi[0x2C] = static_cast<uint8_t>(regions.size());
    for (size_t i = 0; i < regions.size(); ++i) {
        const uint32_t count = regions[i].first - 1;
        const uint32_t units = regions[i].second / 256;
        cfi[0x2D + 4 * i] = static_cast<uint8_t>(count & 0xFF);
        cfi[0x2E + 4 * i] = static_cast<uint8_t>((count >> 8) & 0xFF);
        cfi[0x2F + 4 * i] = static_cast<uint8_t>(units & 0xFF);
        cfi[0x30 + 4 * i] = static_cast<uint8_t>((units >> 8) & 0xFF);
    }
    cfi[extended + 0] = 'P';
    cfi[extended + 1] = 'R';
    cfi[extended + 2] = 'I';
    cfi[extended + 3] = '1';
    cfi[extended + 4] = '1';
    uint8_t boot = 0;  // uniform
    if (config.sectors.size() > 1) {
        if (config.sectors.front().size < config.sectors.back().size) boot = 2;  // bottom boot
        if (config.sectors.front().size > config.sectors.back().size) boot = 3;  // top boot
    }
    cfi[extended + 0xF] = boot;
}

void SimFlash::SetLines(uint64_t nowUs, const SimFlashLines& newLines, std::vector<SimFault>& faults) {
    const bool wasReading = OutputEnabled();
    lines = newLines;
    const bool write = !lines.ce && !lines.we;
    if (write && !writeCycle) {
        // Later falling edge of CE# and WE#: the address is taken.
        latchedAddress = lines.address & wordMask;
        writeRefused = false;
    }
    if (write && !lines.oe && !writeRefused) {
        writeRefused = true;  // a real part inhibits the write
        faults.push_back({SimFaultKind::WriteWithReadLow, nowUs, latchedAddress, lines.data & dataMask});
    }
    if (!write && writeCycle && !writeRefused) {
        // First rising edge of CE# or WE#: the data is taken and the cycle acts.
        Command(nowUs, latchedAddress, lines.data & dataMask, faults);
    }
    writeCycle = write;
    // Each read cycle while busy sees DQ6 toggled.
    if (OutputEnabled() && !wasReading && Busy(nowUs)) toggle = !toggle;
}

void SimFlash::Command(uint64_t nowUs, uint32_t address, uint32_t data, std::vector<SimFault>& faults) {
    if (Busy(nowUs)) {
        faults.push_back({SimFaultKind::CommandWhileBusy, nowUs, address, data});
        return;
    }
    const uint32_t code = data & 0xFF;  // command codes sit on DQ7..DQ0
    if (mode == Mode::ProgramSetup) {
        Program(nowUs, address, data);
        mode = Mode::ReadArray;
        return;
    }
    if (code == 0xF0) {
        mode = Mode::ReadArray;
        return;
    }
    const bool atCfi = (address & ((0x100u << queryShift) - 1u)) == cfiAddress;
    switch (mode) {
        case Mode::ReadArray:
        case Mode::Autoselect:
            if (code == 0x98 && atCfi)
                mode = Mode::CfiQuery;
            else if (mode == Mode::ReadArray && code == 0xAA && IsUnlock(address, config.unlock1))
                mode = Mode::Unlocked1;
            break;
        case Mode::CfiQuery:
            break;  // left by reset only
        case Mode::Unlocked1:
            mode = code == 0x55 && IsUnlock(address, config.unlock2) ? Mode::Unlocked2 : Mode::ReadArray;
            break;
        case Mode::Unlocked2:
            mode = Mode::ReadArray;
            if (!IsUnlock(address, config.unlock1)) break;
            if (code == 0xA0) mode = Mode::ProgramSetup;
            if (code == 0x80) mode = Mode::EraseSetup;
            if (code == 0x90) mode = Mode::Autoselect;
            break;
        case Mode::EraseSetup:
            mode = code == 0xAA && IsUnlock(address, config.unlock1) ? Mode::EraseUnlocked1 : Mode::ReadArray;
            break;
        case Mode::EraseUnlocked1:
            mode = code == 0x55 && IsUnlock(address, config.unlock2) ? Mode::EraseUnlocked2 : Mode::ReadArray;
            break;
        case Mode::EraseUnlocked2:
            mode = Mode::ReadArray;
            if (code == 0x30) EraseSector(nowUs, address);
            if (code == 0x10 && IsUnlock(address, config.unlock1)) EraseChip(nowUs);
            break;
        case Mode::ProgramSetup:
            break;
    }
}

void SimFlash::Program(uint64_t nowUs, uint32_t address, uint32_t data) {
    const size_t at = static_cast<size_t>(address) * static_cast<size_t>(config.dataWidth);
    for (int i = 0; i < config.dataWidth && at + static_cast<size_t>(i) < memory.size(); ++i) {
        uint8_t& byte = memory[at + static_cast<size_t>(i)];
        const uint8_t programmed = static_cast<uint8_t>(byte & (data >> (8 * i)));  // 1 -> 0 only
        if (programmed != byte) changed = true;
        byte = programmed;
    }
    ++wordsProgrammed;
    busyUntil = nowUs + config.programTimeUs;
    busyErasing = false;
    busyData = data;
    toggle = false;
}

void SimFlash::EraseSector(uint64_t nowUs, uint32_t address) {
    const uint64_t byteAddress = uint64_t{address} * static_cast<uint64_t>(config.dataWidth);
    for (const SimFlashSector& sector : config.sectors) {
        if (byteAddress < sector.start || byteAddress >= uint64_t{sector.start} + sector.size) continue;
        if (sector.start >= memory.size()) return;
        auto first = memory.begin() + sector.start;
        auto last = memory.begin() + std::min<size_t>(memory.size(), size_t{sector.start} + sector.size);
        if (std::any_of(first, last, [](uint8_t b) { return b != 0xFF; })) changed = true;
        std::fill(first, last, 0xFF);
        ++sectorsErased;
        busyUntil = nowUs + uint64_t{config.eraseTimeMs} * 1000;
        busyErasing = true;
        toggle = false;
        return;
    }
}

void SimFlash::EraseChip(uint64_t nowUs) {
    if (std::any_of(memory.begin(), memory.end(), [](uint8_t b) { return b != 0xFF; })) changed = true;
    std::fill(memory.begin(), memory.end(), 0xFF);
    sectorsErased += config.sectors.size();
    busyUntil = nowUs + uint64_t{config.eraseTimeMs} * 1000 * std::max<size_t>(1, config.sectors.size());
    busyErasing = true;
    toggle = false;
}

uint32_t SimFlash::ReadWord(uint32_t address) const {
    const size_t at = static_cast<size_t>(address & wordMask) * static_cast<size_t>(config.dataWidth);
    uint32_t word = 0;
    for (int i = 0; i < config.dataWidth && at + static_cast<size_t>(i) < memory.size(); ++i)
        word |= static_cast<uint32_t>(memory[at + static_cast<size_t>(i)]) << (8 * i);
    return word;
}

uint32_t SimFlash::QueryValue(uint32_t address) const {
    switch ((address >> queryShift) & 0xFF) {
        case 0: return config.manufacturerId;
        case 1: return config.deviceId;
        default: return 0;  // sector protection and the rest: not protected
    }
}

uint32_t SimFlash::CfiValue(uint32_t offset) const {
    return offset < cfi.size() ? cfi[offset] : 0;
}

uint32_t SimFlash::Output(uint64_t nowUs) const {
    if (Busy(nowUs)) {
        uint32_t status = toggle ? 0x40 : 0;
        if (busyErasing)
            status |= 0x08;  // DQ7 0, DQ3 erase timer ran out
        else
            status |= ~busyData & 0x80;  // DQ7 the complement of the data's bit 7
        return status;
    }
    uint32_t value;
    switch (mode) {
        case Mode::Autoselect: value = QueryValue(lines.address); break;
        case Mode::CfiQuery: value = CfiValue((lines.address >> queryShift) & 0xFF); break;
        default: value = ReadWord(lines.address); break;
    }
    return value & dataMask;
}
