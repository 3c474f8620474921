#pragma once
// One thing the simulated board saw that would harm or confuse real hardware.
#include <cstdint>
#include <string>

enum class SimFaultKind : uint8_t {
    Contention,        // the device and the flash both drive a data line
    CommandWhileBusy,  // a write cycle reached the flash while it was programming or erasing
    WriteWithReadLow,  // a write cycle with the read strobe (output enable) asserted
    BufferAbort,       // a write-buffer sequence the chip aborted (wrong sector, count or line)
};

struct SimFault {
    SimFaultKind kind = SimFaultKind::Contention;
    uint64_t timeUs = 0;   // simulated time
    uint32_t address = 0;  // word address on the flash's lines
    uint32_t data = 0;     // data lines (Contention: the lines driven by both sides)
};

// "contention", "command while busy", "write with RD low" or "write-buffer abort".
const char* SimFaultName(SimFaultKind kind);
