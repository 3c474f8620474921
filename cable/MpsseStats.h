#pragma once
// What the MPSSE cable did on the USB side, for the benchmark and the tests.
#include <cstdint>

struct MpsseStats {
    uint64_t scans = 0;         // Shift calls
    uint64_t bytesWritten = 0;  // command bytes handed to WriteData
    uint64_t writes = 0;        // WriteData calls
    uint64_t reads = 0;         // ReadData calls
    uint64_t answerBytes = 0;   // answer bytes read
    uint64_t roundTrips = 0;    // waits for answers
    uint64_t sendImmediates = 0;
};
