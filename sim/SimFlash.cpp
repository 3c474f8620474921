/*
 * Turns level changes on a parallel flash's pins into write and read cycles for its command set.
 * SetLines compares the new levels with the previous ones to find the edges, so the board must
 * report changes in time order. The command set chosen at construction interprets the cycles and
 * works on the shared cell array, and Output asks it for the word being driven.
 */
#include "sim/SimFlash.h"

#include <utility>

#include "sim/SimAmdCommandSet.h"
#include "sim/SimIntelCommandSet.h"

const char* SimFaultName(SimFaultKind kind) {
    switch (kind) {
        case SimFaultKind::Contention: return "contention";
        case SimFaultKind::CommandWhileBusy: return "command while busy";
        case SimFaultKind::WriteWithReadLow: return "write with RD low";
        case SimFaultKind::BufferAbort: return "write-buffer abort";
        case SimFaultKind::MemberInstruction: return "chain member not in BYPASS";
        case SimFaultKind::MemberLeftActive: return "chain member left active";
        case SimFaultKind::NoWriteEnable: return "no write enable";
        case SimFaultKind::ProgramZeroToOne: return "program 0 to 1";
        case SimFaultKind::SelectMidByte: return "CS rising mid-byte";
        case SimFaultKind::NoSetupTime: return "line changed with SCK rising";
    }
    return "fault";
}

SimFlash::SimFlash(SimFlashConfig flashConfig, std::vector<uint8_t> contents)
    : config(std::move(flashConfig)), array(config, std::move(contents)) {
    // Reads the member, as flashConfig has been moved from.
    if (config.IntelCommands())
        commands = std::make_unique<SimIntelCommandSet>(config);
    else
        commands = std::make_unique<SimAmdCommandSet>(config);
    // The width check avoids a shift by 32, which is undefined. 22 address bits give 0x3FFFFF; a
    // dataWidth of 2 bytes gives 0xFFFF.
    wordMask = config.addrWidth >= 32 ? 0xFFFFFFFFu : ((1u << config.addrWidth) - 1u);
    dataMask = config.dataWidth >= 4 ? 0xFFFFFFFFu : ((1u << (8 * config.dataWidth)) - 1u);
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
        // Holds until the next write cycle begins, so the fault is reported once and the data is
        // dropped even if OE# rises first.
        writeRefused = true;  // a real part inhibits the write
        faults.push_back({SimFaultKind::WriteWithReadLow, nowUs, latchedAddress, lines.data & dataMask});
    }
    if (!write && writeCycle && !writeRefused) {
        // First rising edge of CE# or WE#: the data is taken and the cycle acts.
        commands->Write(array, nowUs, latchedAddress, lines.data & dataMask, faults);
    }
    writeCycle = write;
    // Comes after the write, so a read beginning in the same change follows the command. A new
    // address while the outputs stay on starts no new read cycle.
    if (OutputEnabled() && !wasReading) commands->ReadCycleStarted(nowUs, lines.address & wordMask);
}

uint32_t SimFlash::Output(uint64_t nowUs) const {
    return commands->Read(array, nowUs, lines.address & wordMask) & dataMask;
}
