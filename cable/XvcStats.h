#pragma once
// What the XVC cable sent and waited for since it was opened.
#include <cstdint>

struct XvcStats {
    uint64_t scans = 0;          // Shift calls
    uint64_t vectors = 0;        // shift: commands sent
    uint64_t clocks = 0;         // TCK cycles in them
    uint64_t bytesSent = 0;      // every request byte (getinfo:, settck:, shift:)
    uint64_t bytesReceived = 0;  // every answer byte
    uint64_t roundTrips = 0;     // waits for answers that had not all arrived yet
};
