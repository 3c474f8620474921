#include "sim/SimIntelCommandSet.h"

#include <algorithm>

#include "sim/SimCfiTable.h"

SimIntelCommandSet::SimIntelCommandSet(const SimFlashConfig& flashConfig)
    : config(flashConfig),
      locked(flashConfig.sectors.size(), true),
      spread(flashConfig.finishSpreadUs, flashConfig.finishSeed),
      buffer(flashConfig.bufferWords) {
    // An x16 part, or an x8-only part with its tables at consecutive addresses.
    cfi = BuildSimCfiTable(config, config.dataWidth == 1 ? kCfiInterfaceX8 : kCfiInterfaceX16);
}

void SimIntelCommandSet::Write(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t data,
                               std::vector<SimFault>& faults) {
    const uint32_t code = data & 0xFF;  // command codes sit on DQ7..DQ0
    if (Busy(nowUs)) {
        if (code == 0x70)
            mode = SimFlashMode::ReadStatus;
        else
            faults.push_back({SimFaultKind::CommandWhileBusy, nowUs, address, data});
        return;
    }
    switch (mode) {
        case SimFlashMode::ProgramSetup: {
            mode = SimFlashMode::ReadStatus;
            if (Locked(array.SectorOf(address))) {
                errors |= kLocked | kProgramError;
                return;
            }
            if (config.ProgramFails(address)) {
                errors |= kProgramError;  // shows once the maximum time is over
                busyUntil = nowUs + std::max(config.programTimeMaxUs, config.programTimeUs);
                return;
            }
            array.Program(address, data);
            busyUntil = nowUs + spread.Duration(config.ProgramTimeUs(address));
            return;
        }
        case SimFlashMode::BufferCount:
        case SimFlashMode::BufferLoad:
        case SimFlashMode::BufferConfirm:
            WriteBufferStep(array, nowUs, address, data, faults);
            return;
        case SimFlashMode::EraseSetup:
        case SimFlashMode::LockSetup:
            Confirm(array, nowUs, address, code);
            return;
        default:
            break;
    }
    switch (code) {
        case 0xFF: mode = SimFlashMode::ReadArray; break;
        case 0x90: mode = SimFlashMode::ReadId; break;
        case 0x98: mode = SimFlashMode::CfiQuery; break;
        case 0x70: mode = SimFlashMode::ReadStatus; break;
        case 0x50: errors = 0; break;  // the read mode stays
        case 0x40:
        case 0x10: mode = SimFlashMode::ProgramSetup; break;
        case 0x20: mode = SimFlashMode::EraseSetup; break;
        case 0x60: mode = SimFlashMode::LockSetup; break;
        case 0xE8:
            // Write to buffer: reads give the status, SR7 set while the buffer is free.
            mode = buffer.Begin(array, address) ? SimFlashMode::BufferCount : SimFlashMode::ReadStatus;
            if (mode == SimFlashMode::ReadStatus) errors |= kProgramError | kEraseError;
            break;
        default: break;  // not a command of this chip
    }
}

// The second cycle of block erase (0xD0) and of the lock commands (0x01 lock, 0xD0 unlock,
// 0x2F lock-down, taken as lock); any other confirms nothing and is a command sequence error.
void SimIntelCommandSet::Confirm(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t code) {
    const bool erase = mode == SimFlashMode::EraseSetup;
    mode = SimFlashMode::ReadStatus;
    const int sector = array.SectorOf(address);
    if (erase && code == 0xD0) {
        if (sector < 0) return;
        if (Locked(sector)) {
            errors |= kLocked | kEraseError;
            return;
        }
        if (config.EraseFails(sector)) {
            errors |= kEraseError;  // shows once the maximum time is over
            busyUntil = nowUs + uint64_t{std::max(config.eraseTimeMaxMs, config.eraseTimeMs)} * 1000;
            return;
        }
        array.EraseSector(sector);
        busyUntil = nowUs + spread.Duration(config.EraseTimeUs(sector));
        return;
    }
    if (!erase && (code == 0x01 || code == 0x2F || code == 0xD0)) {
        if (sector >= 0) locked[static_cast<size_t>(sector)] = code != 0xD0;
        return;
    }
    errors |= kEraseError | kProgramError;
}

// Count, words and confirm of a buffered program; a step the chip cannot take ends the sequence
// with a program error (SR4), or a command sequence error (SR4 and SR5) for a bad count or
// confirm, and leaves the chip reading its status.
void SimIntelCommandSet::WriteBufferStep(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t data,
                                         std::vector<SimFault>& faults) {
    auto abort = [&](uint8_t bits) {
        errors |= bits;
        mode = SimFlashMode::ReadStatus;
        faults.push_back({SimFaultKind::BufferAbort, nowUs, address, data});
    };
    switch (mode) {
        case SimFlashMode::BufferCount:
            if (!buffer.SetCount(array, address, data & 0xFFFF)) return abort(kProgramError | kEraseError);
            mode = SimFlashMode::BufferLoad;
            return;
        case SimFlashMode::BufferLoad:
            if (!buffer.Load(array, address, data)) return abort(kProgramError);
            if (buffer.Full()) mode = SimFlashMode::BufferConfirm;
            return;
        default: {  // BufferConfirm
            if ((data & 0xFF) != 0xD0 || !buffer.Confirms(array, address)) return abort(kProgramError | kEraseError);
            mode = SimFlashMode::ReadStatus;
            if (Locked(buffer.Sector())) {
                errors |= kLocked | kProgramError;
                return;
            }
            for (const auto& [wordAddress, word] : buffer.Words()) {
                if (config.ProgramFails(wordAddress))
                    errors |= kProgramError;
                else
                    array.Program(wordAddress, word);
            }
            busyUntil = nowUs + spread.Duration(config.BufferProgramTimeUs());
            return;
        }
    }
}

uint32_t SimIntelCommandSet::Status(uint64_t nowUs) const {
    return Busy(nowUs) ? 0u : static_cast<uint32_t>(kReady | errors);
}

// Identifier codes by offset inside a block: 0 manufacturer, 1 device, 2 the block's lock state.
uint32_t SimIntelCommandSet::IdentifierValue(const SimFlashArray& array, uint32_t address) const {
    const int sector = array.SectorOf(address);
    uint32_t offset = address & 0xFF;
    if (sector >= 0)
        offset = address - array.Sector(sector).start / static_cast<uint32_t>(config.dataWidth);
    switch (offset) {
        case 0: return config.manufacturerId;
        case 1: return config.deviceId;
        case 2: return Locked(sector) ? 1u : 0u;
        default: return 0;
    }
}

uint32_t SimIntelCommandSet::Read(const SimFlashArray& array, uint64_t nowUs, uint32_t address) const {
    if (Busy(nowUs)) return Status(nowUs);
    switch (mode) {
        case SimFlashMode::ReadArray: return array.ReadWord(address);
        case SimFlashMode::ReadId: return IdentifierValue(array, address);
        case SimFlashMode::CfiQuery: {
            const uint32_t offset = address & 0xFF;
            return offset < cfi.size() ? cfi[offset] : 0;
        }
        default: return Status(nowUs);  // status, and the set-up states of two-cycle commands
    }
}
