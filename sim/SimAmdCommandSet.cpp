#include "sim/SimAmdCommandSet.h"

#include <algorithm>

#include "sim/SimCfiTable.h"

namespace {

// All ones up to the highest set bit of `value`.
uint32_t MaskCovering(uint32_t value) {
    uint32_t mask = 0;
    while (mask < value) mask = (mask << 1) | 1u;
    return mask;
}

}  // namespace

SimAmdCommandSet::SimAmdCommandSet(const SimFlashConfig& flashConfig) : config(flashConfig) {
    const uint32_t wordMask = config.addrWidth >= 32 ? 0xFFFFFFFFu : ((1u << config.addrWidth) - 1u);
    unlockMask = MaskCovering(std::max(config.unlock1, config.unlock2)) & wordMask;  // lines it has
    // A x16 part in byte mode decodes its unlock addresses one bit higher (AAA/555) and shows
    // its query tables at even byte addresses; a part that decodes 555/2AA in x8 mode is taken
    // as a x8-only part with its tables at consecutive addresses.
    queryShift = (config.dataWidth == 1 && config.unlock1 == 0xAAA) ? 1 : 0;
    cfiAddress = 0x55u << queryShift;
    cfi = BuildSimCfiTable(config, config.dataWidth == 1 && queryShift == 0 ? kCfiInterfaceX8
                                                                            : kCfiInterfaceX8X16);
}

void SimAmdCommandSet::Write(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t data,
                             std::vector<SimFault>& faults) {
    if (Busy(nowUs)) {
        faults.push_back({SimFaultKind::CommandWhileBusy, nowUs, address, data});
        return;
    }
    const uint32_t code = data & 0xFF;  // command codes sit on DQ7..DQ0
    if (mode == SimFlashMode::ProgramSetup) {
        array.Program(address, data);
        busyUntil = nowUs + config.programTimeUs;
        busyErasing = false;
        busyData = data;
        toggle = false;
        mode = SimFlashMode::ReadArray;
        return;
    }
    if (code == 0xF0) {
        mode = SimFlashMode::ReadArray;
        return;
    }
    const bool atCfi = (address & ((0x100u << queryShift) - 1u)) == cfiAddress;
    switch (mode) {
        case SimFlashMode::ReadArray:
        case SimFlashMode::Autoselect:
            if (code == 0x98 && atCfi)
                mode = SimFlashMode::CfiQuery;
            else if (mode == SimFlashMode::ReadArray && code == 0xAA && IsUnlock(address, config.unlock1))
                mode = SimFlashMode::Unlocked1;
            break;
        case SimFlashMode::Unlocked1:
            mode = code == 0x55 && IsUnlock(address, config.unlock2) ? SimFlashMode::Unlocked2
                                                                     : SimFlashMode::ReadArray;
            break;
        case SimFlashMode::Unlocked2:
            mode = SimFlashMode::ReadArray;
            if (!IsUnlock(address, config.unlock1)) break;
            if (code == 0xA0) mode = SimFlashMode::ProgramSetup;
            if (code == 0x80) mode = SimFlashMode::EraseSetup;
            if (code == 0x90) mode = SimFlashMode::Autoselect;
            break;
        case SimFlashMode::EraseSetup:
            mode = code == 0xAA && IsUnlock(address, config.unlock1) ? SimFlashMode::EraseUnlocked1
                                                                     : SimFlashMode::ReadArray;
            break;
        case SimFlashMode::EraseUnlocked1:
            mode = code == 0x55 && IsUnlock(address, config.unlock2) ? SimFlashMode::EraseUnlocked2
                                                                     : SimFlashMode::ReadArray;
            break;
        case SimFlashMode::EraseUnlocked2: {
            mode = SimFlashMode::ReadArray;
            uint64_t erasedSectors = 0;
            if (code == 0x30) {
                const int sector = array.SectorOf(address);
                if (sector >= 0) {
                    array.EraseSector(sector);
                    erasedSectors = 1;
                }
            }
            if (code == 0x10 && IsUnlock(address, config.unlock1)) {
                array.EraseAll();
                erasedSectors = std::max<uint64_t>(1, array.SectorCount());
            }
            if (erasedSectors > 0) {
                busyUntil = nowUs + uint64_t{config.eraseTimeMs} * 1000 * erasedSectors;
                busyErasing = true;
                toggle = false;
            }
            break;
        }
        default:
            break;  // CFI query: left by reset only
    }
}

void SimAmdCommandSet::ReadCycleStarted(uint64_t nowUs) {
    if (Busy(nowUs)) toggle = !toggle;  // each read cycle while busy sees DQ6 toggled
}

uint32_t SimAmdCommandSet::QueryValue(uint32_t address) const {
    switch ((address >> queryShift) & 0xFF) {
        case 0: return config.manufacturerId;
        case 1: return config.deviceId;
        default: return 0;  // sector protection and the rest: not protected
    }
}

uint32_t SimAmdCommandSet::Read(const SimFlashArray& array, uint64_t nowUs, uint32_t address) const {
    if (Busy(nowUs)) {
        uint32_t status = toggle ? 0x40 : 0;
        if (busyErasing)
            status |= 0x08;  // DQ7 0, DQ3 erase timer ran out
        else
            status |= ~busyData & 0x80;  // DQ7 the complement of the data's bit 7
        return status;
    }
    switch (mode) {
        case SimFlashMode::Autoselect: return QueryValue(address);
        case SimFlashMode::CfiQuery: {
            const uint32_t offset = (address >> queryShift) & 0xFF;
            return offset < cfi.size() ? cfi[offset] : 0;
        }
        default: return array.ReadWord(address);
    }
}
