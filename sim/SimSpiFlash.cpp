/*
 * Emulates a serial NOR flash at its pins. SetLines takes every change of the lines with its time,
 * finds the clock and CS# edges and drives a phase machine: Rising collects command, address and
 * data bits, Falling puts out the next bit or nibble, and Deselect decides whether the finished
 * transaction is carried out by Execute. Writes and erases change the memory at once and then only
 * hold the chip busy until a point in time. Wrong use by the host is added to the caller's fault
 * list, and the emulation goes on.
 */
#include "sim/SimSpiFlash.h"

#include <algorithm>
#include <utility>

#include "sim/SimSfdpTable.h"

namespace {

constexpr uint8_t kWip = 0x01;
constexpr uint8_t kWel = 0x02;
constexpr uint32_t kPageMask = SimSpiFlashConfig::kPageBytes - 1;

}  // namespace

SimSpiFlash::SimSpiFlash(SimSpiFlashConfig flashConfig, std::vector<uint8_t> contents)
    : config(std::move(flashConfig)), memory(std::move(contents)) {
    // Contents shorter than the chip are filled up with 0xFF, the erased state; longer ones are
    // cut.
    memory.resize(config.sizeBytes, 0xFF);
    if (config.sfdp) sfdp = BuildSimSfdpTable(config);
    // Bits 0 and 1, WIP and WEL, are kept out of status1 because Status1 works them out from busy
    // and wel at the time of the read.
    status1 = config.status1 & 0xFC;
    status2 = config.status2;
    poweredDown = config.poweredDown;
}

bool SimSpiFlash::QuadEnabled() const {
    switch (config.quadEnable) {
        case 0: return true;  // no QE bit: the opcode alone selects quad output
        case 2: return (status1 & 0x40) != 0;
        case 3: return (status2 & 0x80) != 0;
        default: return (status2 & 0x02) != 0;
    }
}

// Write enable ends together with the operation that used it. The second half covers the time
// between the end of that operation and the next Settle.
bool SimSpiFlash::WriteEnabled(uint64_t nowUs) const { return wel && !(busy && !Busy(nowUs)); }

uint8_t SimSpiFlash::Status1(uint64_t nowUs) const {
    return static_cast<uint8_t>(status1 | (busy && Busy(nowUs) ? kWip : 0) | (WriteEnabled(nowUs) ? kWel : 0));
}

// Runs first in each SetLines, so the code behind it sees wel already dropped when an operation's
// time is up and the next write needs a new 0x06.
void SimSpiFlash::Settle(uint64_t nowUs) {
    if (busy && !Busy(nowUs)) {
        busy = false;
        wel = false;
    }
}

bool SimSpiFlash::HoldActive(const SimSpiLines& l) const {
    // HOLD# is active low on IO3, so a high level can never hold the chip.
    if ((l.io & 0x08) != 0) return false;
    // HOLD# is IO3 while QE is set, and during quad output on a part without a QE bit.
    if (config.quadEnable == 0) return !(phase == Phase::DataOut && quadOutput);
    return !QuadEnabled();
}

void SimSpiFlash::SetLines(uint64_t nowUs, const SimSpiLines& newLines, std::vector<SimFault>& faults) {
    Settle(nowUs);
    const SimSpiLines old = lines;
    const bool rising = !old.sck && newLines.sck;
    const bool falling = old.sck && !newLines.sck;
    // Data or CS# changing in the same call as the rising clock edge leaves the chip no setup
    // time. The fault is noted, and the bit is still taken with the old level.
    if (rising && !old.cs && (old.cs != newLines.cs || ((old.io ^ newLines.io) & 0x01) != 0))
        faults.push_back({SimFaultKind::NoSetupTime, nowUs, address, static_cast<uint32_t>(old.io ^ newLines.io)});
    // The rising edge takes the levels from before the change; a falling edge comes before CS#.
    if (rising && !old.cs && !held) Rising(nowUs, old.io, faults);
    if (falling && !old.cs && !held) Falling(nowUs);
    lines = newLines;
    // A falling CS# starts a fresh transaction. Write enable, 4-byte mode, power-down and the
    // reset enable are left alone, since they carry over from one transaction to the next.
    if (old.cs && !lines.cs) {
        phase = Phase::Command;
        bits = 0;
        shift = 0;
        dataIn.clear();
        source = Source::None;
        quadOutput = false;
        outputArmed = false;
        outputting = false;
        outClocks = 0;
    }
    if (!old.cs && lines.cs) Deselect(nowUs, faults);
    // Worked out last from the new levels, so hold takes effect from the next clock edge on, and
    // the edge in this call still went by the earlier state.
    held = !lines.cs && HoldActive(lines);
    const uint32_t both = static_cast<uint32_t>(DrivenLines() & lines.driven);
    // Only a newly contended line raises a fault, not each call while the clash lasts: going from
    // 0x02 to 0x06 reports once more, staying at 0x06 does not.
    if ((both & ~contention) != 0) faults.push_back({SimFaultKind::Contention, nowUs, outAddress, both});
    contention = both;
}

void SimSpiFlash::Rising(uint64_t nowUs, uint8_t io, std::vector<SimFault>& faults) {
    if (phase == Phase::DataOut) {
        // Input is not sampled during output. These clocks are counted apart from bits so that
        // Deselect can tell a whole output byte from a broken one.
        ++outClocks;
        return;
    }
    ++bits;
    if (phase == Phase::Dummy) {
        // The last dummy clock only arms the output; the first data bit appears on the falling
        // edge that follows.
        if (--dummyClocks == 0) StartOutput();
        return;
    }
    shift = static_cast<uint8_t>((shift << 1) | (io & 1u));
    if (bits % 8 != 0) return;
    const uint8_t byte = shift;
    switch (phase) {
        case Phase::Command: Command(nowUs, byte, faults); break;
        case Phase::Address:
            address = (address << 8) | byte;
            if (--addressBytesLeft == 0) AddressDone();
            break;
        case Phase::DataIn:
            if (opcode == 0x02 || opcode == 0x12) {
                // The page buffer: the address wraps within the page, later bytes overwrite.
                const uint32_t at = (address + dataBytes) & kPageMask;
                // With 256-byte pages, data sent to 0x1FE lands at offsets 0xFE, 0xFF, 0x00 and so
                // on. dataBytes keeps counting past the page, so the latest byte for an offset
                // wins.
                pageBuffer[at] = byte;
                pageTouched[at] = true;
                ++dataBytes;
            } else if (dataIn.size() < 2) {
                // Status writes use at most two data bytes; further ones are dropped but still
                // count in bits.
                dataIn.push_back(byte);
            }
            break;
        default: break;
    }
}

void SimSpiFlash::Command(uint64_t nowUs, uint8_t op, std::vector<SimFault>& faults) {
    opcode = op;
    address = 0;
    addressBytes = 0;
    dummyClocks = 0;
    // In deep power-down only 0xAB, the release, is heard; other commands are ignored without a
    // fault.
    if (poweredDown && op != 0xAB) {
        phase = Phase::Ignore;
        return;
    }
    const bool statusRead = op == 0x05 || op == 0x35 || op == 0x15 || op == 0x3F;
    // While busy the chip still answers status reads, which the host polls, and the reset pair,
    // which can stop the operation.
    if (Busy(nowUs) && !statusRead && op != 0x66 && op != 0x99) {
        faults.push_back({SimFaultKind::CommandWhileBusy, nowUs, 0, op});
        phase = Phase::Ignore;
        return;
    }
    const int method = config.quadEnable;
    const bool fourByteOps = config.HasFourByteOpcodes();
    const int modeBytes = fourByteMode ? 4 : 3;
    auto output = [this](Source from) {
        source = from;
        outAddress = 0;
        StartOutput();
    };
    auto withAddress = [this](int bytes, Source from, int dummy) {
        addressBytes = bytes;
        addressBytesLeft = bytes;
        source = from;
        dummyClocks = dummy;
        phase = Phase::Address;
    };
    // Cases whose condition fails below keep this phase, so a command the configured part lacks
    // takes no data and is not executed by Deselect.
    phase = Phase::Ignore;
    switch (op) {
        case 0x9F: output(Source::JedecId); break;
        case 0x05: output(Source::Status1); break;
        case 0x35:
            if (method != 2 && method != 3) output(Source::Status2);
            break;
        case 0x3F:
            if (method == 3) output(Source::Status2);
            break;
        case 0x15: output(Source::Status3); break;
        // Act when CS# rises.
        case 0x06: case 0x04: case 0x66: case 0x99: case 0xB9: case 0xAB: case 0x60: case 0xC7:
        case 0xB7: case 0xE9: case 0x01:
            phase = Phase::DataIn;
            // withAddress moves the phase on to Address, yet a bare 0xAB byte still wakes the
            // chip, as Execute checks neither phase nor length for it.
            if (op == 0xAB) withAddress(3, Source::DeviceId, 0);  // three dummy bytes, then an ID
            break;
        case 0x31:
            if (method == 5 || method == 6) phase = Phase::DataIn;
            break;
        case 0x3E:
            if (method == 3) phase = Phase::DataIn;
            break;
        case 0x03: withAddress(modeBytes, Source::Array, 0); break;
        case 0x0B: withAddress(modeBytes, Source::Array, 8); break;
        case 0x6B:
        case 0x6C:
            if (config.quadRead && QuadEnabled() && (op == 0x6B || fourByteOps)) {
                // 0x6B follows the current address mode, while 0x6C takes four address bytes in
                // either mode.
                withAddress(op == 0x6C ? 4 : modeBytes, Source::Array, 8);
                quadOutput = true;
            }
            break;
        case 0x13:
        case 0x0C:
            if (fourByteOps) withAddress(4, Source::Array, op == 0x0C ? 8 : 0);
            break;
        case 0x5A:
            if (config.sfdp) withAddress(3, Source::Sfdp, 8);
            break;
        case 0x02: case 0x20: case 0x52: case 0xD8:
            // Source::None makes AddressDone go on to DataIn, the phase Execute demands as proof
            // that the whole address arrived.
            withAddress(modeBytes, Source::None, 0);
            break;
        case 0x12: case 0x21: case 0x5C: case 0xDC:
            if (fourByteOps) withAddress(4, Source::None, 0);
            break;
        default: break;  // not a command of this chip: the rest of the transaction is ignored
    }
}

void SimSpiFlash::AddressDone() {
    if (source == Source::Sfdp || source == Source::DeviceId) {
        address &= 0xFFFFFF;
    } else {
        // 3-byte addresses reach the lowest 16 MiB; the chip decodes only the bits it has.
        if (addressBytes == 3) address &= 0xFFFFFF;
        address &= AddressMask();
    }
    outAddress = address;
    dataBytes = 0;
    // Forgets the bytes of an earlier transaction, so Program touches only offsets sent in this
    // one.
    pageTouched.fill(false);
    if (dummyClocks > 0)
        phase = Phase::Dummy;
    else if (source != Source::None)
        StartOutput();
    else
        phase = Phase::DataIn;
}

void SimSpiFlash::StartOutput() {
    phase = Phase::DataOut;
    outputArmed = true;
}

uint8_t SimSpiFlash::NextByte(uint64_t nowUs) {
    switch (source) {
        case Source::JedecId: return config.jedecId[outAddress++ % 3];
        // Fetched anew for each output byte, so a host that keeps CS# low and goes on clocking
        // sees WIP fall when the operation ends.
        case Source::Status1: return Status1(nowUs);
        case Source::Status2: return status2;
        case Source::Sfdp: {
            const uint32_t at = outAddress;
            outAddress = (outAddress + 1) & 0xFFFFFF;
            return at < sfdp.size() ? sfdp[at] : 0xFF;
        }
        case Source::Array: {
            const uint8_t byte = memory[outAddress];
            // Reading past the last address goes on at 0.
            outAddress = (outAddress + 1) & AddressMask();
            return byte;
        }
        case Source::DeviceId: return static_cast<uint8_t>(config.jedecId[2] - 1);  // as most parts number it
        default: return 0;
    }
}

void SimSpiFlash::Falling(uint64_t nowUs) {
    if (phase != Phase::DataOut) return;
    const int perByte = quadOutput ? 2 : 8;
    // The first falling edge after arming loads a byte without advancing; later edges advance and
    // load the next byte after 8 bits, or after 2 nibbles in quad output.
    if (outputArmed) {
        outputArmed = false;
        outputting = true;
        outBit = 0;
        outByte = NextByte(nowUs);
    } else if (outputting && ++outBit == perByte) {
        outBit = 0;
        outByte = NextByte(nowUs);
    }
    if (quadOutput) {
        driveMask = 0x0F;
        // High nibble first: 0xA5 goes out as 0xA and then 0x5 on IO3 to IO0.
        driveLevels = static_cast<uint8_t>(outBit == 0 ? outByte >> 4 : outByte & 0x0F);
    } else {
        driveMask = 0x02;
        // Single output is on IO1, highest bit first.
        driveLevels = static_cast<uint8_t>(((outByte >> (7 - outBit)) & 1u) << 1);
    }
}

void SimSpiFlash::Deselect(uint64_t nowUs, std::vector<SimFault>& faults) {
    const bool midByte = phase == Phase::DataOut ? outClocks % (quadOutput ? 2 : 8) != 0 : bits % 8 != 0;
    outputting = false;
    outputArmed = false;
    const bool resetWasEnabled = resetEnabled;
    // Cleared at every deselect, whatever the command was, so 0x99 works only as the very next
    // transaction after 0x66. Execute sets it again for 0x66.
    resetEnabled = false;
    if (midByte && phase != Phase::Ignore) {  // an ignored command has nothing to cancel
        faults.push_back({SimFaultKind::SelectMidByte, nowUs, address, opcode});
        phase = Phase::Command;
        return;
    }
    // Fewer than 8 bits can only mean none here, as a partial byte has already returned: CS# went
    // low and high without a command.
    if (bits >= 8 && phase != Phase::Ignore) {
        if (opcode == 0x99 && !resetWasEnabled) {
            phase = Phase::Command;
            return;
        }
        Execute(nowUs, faults);
    }
    phase = Phase::Command;
}

// Callers have already changed the memory or status. The early result stays hidden, because array
// reads are refused while busy.
void SimSpiFlash::StartBusy(uint64_t nowUs, uint64_t durationUs, bool fails) {
    busy = true;
    failing = fails;
    busyUntil = nowUs + durationUs;
}

void SimSpiFlash::Execute(uint64_t nowUs, std::vector<SimFault>& faults) {
    const uint64_t commandOnly = 8;
    // Counts in clock bits: 32 for an opcode with a 3-byte address, 40 with a 4-byte one.
    const uint64_t withAddress = 8 + 8 * static_cast<uint64_t>(addressBytes);
    if (poweredDown) {
        if (opcode == 0xAB) poweredDown = false;
        return;
    }
    switch (opcode) {
        case 0x66:
            resetEnabled = bits == commandOnly;
            break;
        case 0x99:
            if (bits != commandOnly) break;
            // Soft reset: a running operation stops, volatile state returns to power-up.
            wel = false;
            busy = false;
            failing = false;
            busyUntil = 0;
            fourByteMode = false;
            break;
        case 0x06:
            if (bits == commandOnly) wel = true;
            break;
        case 0x04:
            if (bits == commandOnly) wel = false;
            break;
        case 0xB7:
            if (bits == commandOnly && config.HasFourByteMode()) fourByteMode = true;
            break;
        case 0xE9:
            if (bits == commandOnly) fourByteMode = false;
            break;
        case 0xB9:
            if (bits == commandOnly) poweredDown = true;
            break;
        case 0x01: case 0x31: case 0x3E:
            if (!dataIn.empty()) WriteStatus(nowUs, faults);
            break;
        case 0x02: case 0x12:
            // Programming needs at least one data byte after the address, so the count must exceed
            // it; the erases below need it exactly, and an extra byte cancels them.
            if (bits > withAddress && phase == Phase::DataIn) Program(nowUs, faults);
            break;
        case 0x20: case 0x21:
            if (bits == withAddress && phase == Phase::DataIn) Erase(nowUs, SimSpiFlashConfig::kSectorBytes, faults);
            break;
        case 0x52: case 0x5C:
            if (bits == withAddress && phase == Phase::DataIn) Erase(nowUs, SimSpiFlashConfig::kHalfBlockBytes, faults);
            break;
        case 0xD8: case 0xDC:
            if (bits == withAddress && phase == Phase::DataIn) Erase(nowUs, SimSpiFlashConfig::kBlockBytes, faults);
            break;
        case 0x60: case 0xC7:
            if (bits == commandOnly) {
                // Makes Erase start at 0, since no address was sent with this command.
                address = 0;
                Erase(nowUs, config.sizeBytes, faults);
            }
            break;
        default: break;
    }
}

void SimSpiFlash::WriteStatus(uint64_t nowUs, std::vector<SimFault>& faults) {
    if (!wel) {
        faults.push_back({SimFaultKind::NoWriteEnable, nowUs, 0, opcode});
        return;
    }
    const int method = config.quadEnable;
    // Writable: SR1 bits 2..7; SR2 SRP1, QE and CMP (bit 7 QE on the 0x3E parts).
    const uint8_t sr2Writable = method == 3 ? 0x80 : 0x43;
    // Bits outside the mask keep their value: writing 0xFF over 0x04 with mask 0x43 gives 0x47.
    auto setStatus2 = [&](uint8_t value) { status2 = static_cast<uint8_t>((status2 & ~sr2Writable) | (value & sr2Writable)); };
    if (opcode == 0x01) {
        status1 = dataIn[0] & 0xFC;
        // On method 3 the second byte is dropped, as only 0x3E writes status register 2 there. A
        // one-byte write on method 1 clears QE along with the other writable bits, which turns
        // quad reads off.
        if (dataIn.size() >= 2 && method != 3)
            setStatus2(dataIn[1]);
        else if (dataIn.size() == 1 && method == 1)
            status2 = static_cast<uint8_t>(status2 & ~sr2Writable);  // one byte clears SR2
    } else {
        setStatus2(dataIn[0]);
    }
    StartBusy(nowUs, uint64_t{config.statusWriteTimeMs} * 1000, false);
}

void SimSpiFlash::Program(uint64_t nowUs, std::vector<SimFault>& faults) {
    const uint32_t page = address & ~kPageMask;
    if (!wel) {
        faults.push_back({SimFaultKind::NoWriteEnable, nowUs, address, opcode});
        return;
    }
    // A configured byte makes its whole page fail: the cells stay as they were, but the operation
    // still takes its time and is counted. A negative value turns this off.
    const bool fails = config.failProgramByte >= 0 &&
                       static_cast<uint64_t>(config.failProgramByte) / SimSpiFlashConfig::kPageBytes ==
                           page / SimSpiFlashConfig::kPageBytes;
    bool reported = false;
    for (uint32_t offset = 0; offset < SimSpiFlashConfig::kPageBytes && !fails; ++offset) {
        if (!pageTouched[offset]) continue;
        uint8_t& cell = memory[page + offset];
        const uint8_t wanted = pageBuffer[offset];
        // Programming only clears bits. Writing 0x3C over 0xF0 leaves 0x30, and the two bits asked
        // to go from 0 to 1 raise a fault, once per operation.
        if ((wanted & ~cell) != 0 && !reported) {
            faults.push_back({SimFaultKind::ProgramZeroToOne, nowUs, page + offset, wanted});
            reported = true;
        }
        const uint8_t programmed = cell & wanted;
        if (programmed != cell) changed = true;
        cell = programmed;
    }
    ++pagesProgrammed;
    StartBusy(nowUs, config.Spread(config.programTimeUs, config.programTimeMaxUs, page, operations++), fails);
}

void SimSpiFlash::Erase(uint64_t nowUs, uint32_t bytes, std::vector<SimFault>& faults) {
    if (!wel) {
        faults.push_back({SimFaultKind::NoWriteEnable, nowUs, address, opcode});
        return;
    }
    // Rounds down to the start of the erased unit, which needs bytes to be a power of two:
    // 0x012345 with 4 KiB gives 0x012000.
    const uint32_t start = address & ~(bytes - 1);
    const bool fails = config.failEraseByte >= 0 && static_cast<uint64_t>(config.failEraseByte) >= start &&
                       static_cast<uint64_t>(config.failEraseByte) < uint64_t{start} + bytes;
    if (!fails) {
        auto first = memory.begin() + start, last = first + bytes;
        // Checked before the fill, so erasing an area that is already blank does not count as a
        // change.
        if (std::any_of(first, last, [](uint8_t b) { return b != 0xFF; })) changed = true;
        std::fill(first, last, 0xFF);
    }
    sectorsErased += bytes / SimSpiFlashConfig::kSectorBytes;
    uint64_t typical = 0, maximum = 0;
    if (bytes == SimSpiFlashConfig::kSectorBytes) {
        typical = uint64_t{config.sectorEraseTimeMs} * 1000;
        maximum = uint64_t{config.sectorEraseTimeMaxMs} * 1000;
    } else if (bytes <= SimSpiFlashConfig::kBlockBytes) {
        const uint64_t share = bytes == SimSpiFlashConfig::kBlockBytes ? 3 : 2;  // 32 KiB: two thirds
        // Multiplied before dividing to keep precision: a 150 ms block time gives 100 ms for 32
        // KiB and the full 150 ms for 64 KiB.
        typical = uint64_t{config.blockEraseTimeMs} * 1000 * share / 3;
        maximum = uint64_t{config.blockEraseTimeMaxMs} * 1000 * share / 3;
    } else {
        typical = config.ChipEraseTimeUs(false);
        maximum = config.ChipEraseTimeUs(true);
    }
    StartBusy(nowUs, config.Spread(typical, maximum, start, operations++), fails);
}
