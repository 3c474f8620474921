#pragma once
// One run of bytes of a record data file (Intel HEX, Motorola S-record): where it goes and the
// file line it came from, so that a fault can be named by its line.
#include <cstdint>
#include <vector>

struct DataRecord {
    uint64_t address = 0;        // of the first byte, as the file gives it
    std::vector<uint8_t> bytes;
    int line = 0;                // 1 for the file's first line
};
