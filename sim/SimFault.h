#pragma once
// One thing the simulated board saw that would harm or confuse real hardware.
#include <cstdint>
#include <string>

enum class SimFaultKind : uint8_t {
    Contention,        // the device and the flash both drive a data line (serial: an IO line)
    CommandWhileBusy,  // a write cycle reached the flash while it was programming or erasing
    WriteWithReadLow,  // a write cycle with the read strobe (output enable) asserted
    BufferAbort,       // a write-buffer sequence the chip aborted (wrong sector, count or line)
    // Another device on the chain than the flash's: an instruction other than BYPASS or IDCODE
    // loaded (address: its chain place, data: the instruction), or the session ended with it
    // outside Test-Logic-Reset and not in BYPASS.
    MemberInstruction,
    MemberLeftActive,
    // Serial flash (address: the byte address the command names, data: the opcode, or the lines
    // concerned): a program, erase or status write without the write enable latch set, a
    // program asking a 0 bit to become 1, CS# rising within a byte, CS# or a line the chip
    // samples changing at the same moment as SCK rises (no set-up time).
    NoWriteEnable,
    ProgramZeroToOne,
    SelectMidByte,
    NoSetupTime,
};

struct SimFault {
    SimFaultKind kind = SimFaultKind::Contention;
    uint64_t timeUs = 0;   // simulated time
    uint32_t address = 0;  // word address on the flash's lines (Member*: the chain place)
    uint32_t data = 0;     // data lines (Contention: the lines driven by both sides)
};

// "contention", "command while busy", "write with RD low", "write-buffer abort", "chain member
// not in BYPASS", "chain member left active", "no write enable", "program 0 to 1", "CS rising
// mid-byte" or "line changed with SCK rising".
const char* SimFaultName(SimFaultKind kind);
