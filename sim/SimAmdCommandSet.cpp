/*
 * Models a flash chip driven by AMD-style command cycles. Write is a state machine: unlock cycles
 * lead mode to a program, buffer, erase or query command, and the array is changed at the moment
 * the command is accepted. StartBusy then opens a time span in which Read returns status bits
 * instead of the array. Time comes from the caller's nowUs. Read changes nothing, so
 * ReadCycleStarted must be called for each read cycle, or the toggle bits stand still.
 */
#include "sim/SimAmdCommandSet.h"

#include <algorithm>

#include "sim/SimCfiTable.h"

namespace {

// All ones up to the highest set bit of `value`.
uint32_t MaskCovering(uint32_t value) {
    // Example: 0x555 gives 0x7FF and 0xAAA gives 0xFFF; 0 gives 0.
    uint32_t mask = 0;
    while (mask < value) mask = (mask << 1) | 1u;
    return mask;
}

}  // namespace

namespace {

// The sector erase timer: more sectors may be added to an erase within this time (DQ3 low).
constexpr uint64_t kEraseTimerUs = 50;

}  // namespace

SimAmdCommandSet::SimAmdCommandSet(const SimFlashConfig& flashConfig)
    : config(flashConfig), spread(flashConfig.finishSpreadUs, flashConfig.finishSeed), buffer(flashConfig.bufferWords) {
    // Shifting a 32-bit value by 32 is undefined, so the full width is a case of its own. 11
    // address lines give 0x7FF.
    const uint32_t wordMask = config.addrWidth >= 32 ? 0xFFFFFFFFu : ((1u << config.addrWidth) - 1u);
    unlockMask = MaskCovering(std::max(config.unlock1, config.unlock2)) & wordMask;  // lines it has
    // A x16 part in byte mode decodes its unlock addresses one bit higher (AAA/555) and shows
    // its query tables at even byte addresses; a part that decodes 555/2AA in x8 mode is taken
    // as a x8-only part with its tables at consecutive addresses.
    queryShift = (config.dataWidth == 1 && config.unlock1 == 0xAAA) ? 1 : 0;
    // 0x55 for consecutive tables, 0xAA when the tables sit at even byte addresses.
    cfiAddress = 0x55u << queryShift;
    cfi = BuildSimCfiTable(config, config.dataWidth == 1 && queryShift == 0 ? kCfiInterfaceX8
                                                                            : kCfiInterfaceX8X16);
}

// Starts both toggle bits low, so the first read cycle afterwards shows DQ6 high. By default a
// failure shows when the busy span ends; callers that want the chip's maximum time instead must
// set failAt after this call, which overwrites it.
void SimAmdCommandSet::StartBusy(uint64_t nowUs, uint64_t durationUs, bool erasing, uint32_t data, bool fails) {
    busySince = nowUs;
    busyUntil = nowUs + spread.Duration(durationUs);
    busyErasing = erasing;
    eraseToggle = false;
    busyData = data;
    toggle = false;
    failing = fails;
    failAt = busyUntil;
}

// Leaves the chip in a state that a plain reset does not end. The data of the offending cycle is
// kept because Read shows the complement of its bit 7.
void SimAmdCommandSet::Abort(uint64_t nowUs, uint32_t address, uint32_t data, std::vector<SimFault>& faults) {
    faults.push_back({SimFaultKind::BufferAbort, nowUs, address, data});
    mode = SimFlashMode::BufferAbort;
    abortData = data;
    abortUnlock = 0;
}

// Takes the cycles after the write-to-buffer command: the count, the words, then the confirm. A
// cycle that does not fit aborts the whole load, and the array is untouched until the confirm is
// accepted.
void SimAmdCommandSet::WriteBufferStep(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t data,
                                       std::vector<SimFault>& faults) {
    switch (mode) {
        case SimFlashMode::BufferCount:
            if (!buffer.SetCount(array, address, data)) return Abort(nowUs, address, data, faults);
            mode = SimFlashMode::BufferLoad;
            return;
        case SimFlashMode::BufferLoad:
            if (!buffer.Load(array, address, data)) return Abort(nowUs, address, data, faults);
            if (buffer.Full()) mode = SimFlashMode::BufferConfirm;
            return;
        case SimFlashMode::BufferConfirm: {
            if ((data & 0xFF) != 0x29 || !buffer.Confirms(array, address)) return Abort(nowUs, address, data, faults);
            bool fails = false;
            // Words marked as failing are left out while the others are still programmed, yet a
            // single one makes the whole operation fail.
            for (const auto& [wordAddress, word] : buffer.Words()) {
                if (config.ProgramFails(wordAddress))
                    fails = true;
                else
                    array.Program(wordAddress, word);
            }
            mode = SimFlashMode::ReadArray;
            // The last word loaded supplies the data for DQ7, so a poll has to compare against
            // that word.
            StartBusy(nowUs, config.BufferProgramTimeUs(), false, buffer.Words().back().second, fails);
            // A failure never shows before the busy span is over. With a span ending at 200 and a
            // maximum time of 500 from 0, it shows at 500; with a maximum of 100, at 200.
            if (fails) failAt = std::max<uint64_t>(busyUntil, nowUs + config.programTimeMaxUs);
            return;
        }
        default: {  // BufferAbort: left by the unlock cycles and 0xF0
            const uint32_t code = data & 0xFF;
            // 0xF0 counts only right after both unlock cycles, at whatever address. A wrong cycle
            // sends the sequence back to its start, so the first unlock must then be sent again.
            if (abortUnlock == 2 && code == 0xF0) {
                mode = SimFlashMode::ReadArray;
                return;
            }
            if (abortUnlock == 0 && code == 0xAA && IsUnlock(address, config.unlock1))
                abortUnlock = 1;
            else if (abortUnlock == 1 && code == 0x55 && IsUnlock(address, config.unlock2))
                abortUnlock = 2;
            else
                abortUnlock = 0;
            return;
        }
    }
}

// The order of the checks decides what a cycle means: reset of a failed operation, write to a busy
// chip, data owed to an earlier command, plain reset, and only then a new command.
void SimAmdCommandSet::Write(SimFlashArray& array, uint64_t nowUs, uint32_t address, uint32_t data,
                             std::vector<SimFault>& faults) {
    const uint32_t code = data & 0xFF;  // command codes sit on DQ7..DQ0
    // Before failAt a reset does not take this path; the chip has not given up yet.
    if (failing && nowUs >= failAt && code == 0xF0) {
        // Reset after a failed operation: the chip reads its array again.
        failing = false;
        busyUntil = 0;
        mode = SimFlashMode::ReadArray;
        return;
    }
    if (Busy(nowUs)) {
        // The cycle is recorded and otherwise dropped: neither the mode nor the running operation
        // changes.
        faults.push_back({SimFaultKind::CommandWhileBusy, nowUs, address, data});
        return;
    }
    // This cycle is data whatever its value, so it is handled ahead of the reset check: 0xF0 is
    // programmed here, not obeyed.
    if (mode == SimFlashMode::ProgramSetup) {
        const bool fails = config.ProgramFails(address);
        if (!fails) array.Program(address, data);
        // The mode returns to array reading at once; Read tests Busy first, so status shows until
        // the operation is over.
        mode = SimFlashMode::ReadArray;
        StartBusy(nowUs, config.ProgramTimeUs(address), false, data, fails);
        if (fails) failAt = nowUs + std::max<uint64_t>(config.programTimeMaxUs, config.programTimeUs);
        return;
    }
    // Also ahead of the plain reset, since a buffer word may have 0xF0 in its low byte.
    if (mode == SimFlashMode::BufferCount || mode == SimFlashMode::BufferLoad ||
        mode == SimFlashMode::BufferConfirm || mode == SimFlashMode::BufferAbort) {
        WriteBufferStep(array, nowUs, address, data, faults);
        return;
    }
    if (code == 0xF0) {
        mode = SimFlashMode::ReadArray;
        return;
    }
    // Only the low address bits count: eight of them, or nine when the tables are shifted, where
    // the mask is 0x1FF and the address 0xAA.
    const bool atCfi = (address & ((0x100u << queryShift) - 1u)) == cfiAddress;
    switch (mode) {
        case SimFlashMode::ReadArray:
        case SimFlashMode::Autoselect:
            // The query needs no unlock cycles and may also be entered from autoselect. Autoselect
            // ignores a first unlock cycle, so a reset is needed before other commands.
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
            // Set first, so an unknown code or a wrong address falls back to array reading.
            mode = SimFlashMode::ReadArray;
            if (code == 0x25) {  // write to buffer: at the sector's address, not an unlock address
                // If the buffer refuses the address, the chip stays in array reading, and the
                // count and words that follow are taken as commands.
                if (buffer.Begin(array, address)) mode = SimFlashMode::BufferCount;
                break;
            }
            if (!IsUnlock(address, config.unlock1)) break;
            if (code == 0xA0) mode = SimFlashMode::ProgramSetup;
            if (code == 0x80) mode = SimFlashMode::EraseSetup;
            if (code == 0x90) mode = SimFlashMode::Autoselect;
            break;
        // Erasing takes a second pair of unlock cycles: 0xAA, 0x55, 0x80, 0xAA, 0x55, then 0x30
        // for a sector or 0x10 for the chip.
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
            if (code == 0x30) {
                const int sector = array.SectorOf(address);
                // An address outside the sectors starts nothing, and no busy span opens.
                if (sector < 0) break;
                const bool fails = config.EraseFails(sector);
                // A sector set to fail keeps its contents.
                if (!fails) array.EraseSector(sector);
                StartBusy(nowUs, config.EraseTimeUs(sector), true, 0, fails);
                const uint32_t width = static_cast<uint32_t>(config.dataWidth);
                // Sectors are kept in bytes, but cycles carry word addresses. Start 0x10000 and
                // size 0x10000 at width 2 give words 0x8000 up to, not including, 0x10000.
                erasingFirst = array.Sector(sector).start / width;
                erasingEnd = erasingFirst + uint64_t{array.Sector(sector).size} / width;
                // Widened to 64 bits before the conversion from milliseconds, which could overflow
                // 32 bits.
                if (fails) failAt = nowUs + uint64_t{std::max(config.eraseTimeMaxMs, config.eraseTimeMs)} * 1000;
            }
            // The chip erase needs the unlock address, unlike the sector erase, whose address
            // picks the sector.
            if (code == 0x10 && IsUnlock(address, config.unlock1)) {
                uint64_t duration = 0;
                bool fails = false;
                // The chip takes as long as its sectors one after the other. One failing sector
                // leaves the entire array unerased.
                for (size_t i = 0; i < array.SectorCount(); ++i) {
                    duration += config.EraseTimeUs(static_cast<int>(i));
                    fails = fails || config.EraseFails(static_cast<int>(i));
                }
                if (!fails) array.EraseAll();  // a bad sector: the chip erase never ends
                // failAt is not moved here, so a failing chip erase shows DQ5 from the end of the
                // summed time.
                StartBusy(nowUs, std::max<uint64_t>(duration, config.EraseTimeUs(0)), true, 0, fails);
                erasingFirst = 0;
                erasingEnd = uint64_t{config.SizeBytes()} / static_cast<uint32_t>(config.dataWidth);
            }
            break;
        }
        default:
            break;  // CFI query: left by reset only
    }
}

void SimAmdCommandSet::ReadCycleStarted(uint64_t nowUs, uint32_t address) {
    // Each read cycle while busy (or after a buffer abort) sees DQ6 toggled, and DQ2 inside the
    // sectors being erased.
    const bool busy = Busy(nowUs);
    // Successive cycles show DQ6 as 1, 0, 1; two equal readings therefore tell a poll that the
    // operation is over.
    if (busy || mode == SimFlashMode::BufferAbort) toggle = !toggle;
    if (busy && busyErasing && address >= erasingFirst && address < erasingEnd) eraseToggle = !eraseToggle;
}

uint32_t SimAmdCommandSet::QueryValue(uint32_t address) const {
    // With a shift of 1, address 0x1C reads entry 0x0E. Higher address bits are ignored.
    switch ((address >> queryShift) & 0xFF) {
        case 0: return config.manufacturerId;
        case 1: return config.deviceId;
        case 0x0E: return config.deviceId2;
        case 0x0F: return config.deviceId3;
        default: return 0;  // sector protection and the rest: not protected
    }
}

uint32_t SimAmdCommandSet::Read(const SimFlashArray& array, uint64_t nowUs, uint32_t address) const {
    // Must come before the mode is looked at, because mode already says array reading while a
    // program or erase runs.
    if (Busy(nowUs)) {
        uint32_t status = toggle ? 0x40 : 0;
        if (busyErasing) {
            // DQ7 0; DQ3 once the erase timer ran out; DQ2 toggles inside the erasing sectors.
            if (nowUs >= busySince + kEraseTimerUs) status |= 0x08;
            if (eraseToggle) status |= 0x04;
        } else
            status |= ~busyData & 0x80;  // DQ7 the complement of the data's bit 7
        // Added to the other status bits, so DQ6 goes on toggling beside DQ5.
        if (failing && nowUs >= failAt) status |= 0x20;  // DQ5: the chip gave up
        return status;
    }
    // Has no time limit: this status stays until the abort is left through Write.
    if (mode == SimFlashMode::BufferAbort)
        return (toggle ? 0x40u : 0u) | 0x02u | (~abortData & 0x80u);  // DQ1: write-buffer abort
    switch (mode) {
        case SimFlashMode::Autoselect: return QueryValue(address);
        case SimFlashMode::CfiQuery: {
            const uint32_t offset = (address >> queryShift) & 0xFF;
            // Entries past the end of the table read as 0.
            return offset < cfi.size() ? cfi[offset] : 0;
        }
        default: return array.ReadWord(address);
    }
}
