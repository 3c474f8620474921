#pragma once
// What a debug-probe cable (J-Link, CMSIS-DAP) did on the USB side, for the benchmark and the tests.
#include <cstdint>

struct ProbeStats {
    uint64_t scans = 0;       // Shift calls
    uint64_t cycles = 0;      // TCK cycles sent
    uint64_t transfers = 0;   // requests sent (jaylink_jtag_io calls, DAP packets)
    uint64_t roundTrips = 0;  // waits for an answer
    uint64_t bytesOut = 0;    // request bytes
    uint64_t bytesIn = 0;     // answer bytes
};
