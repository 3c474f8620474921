#pragma once
// All the identify command learned of the flash on the FCD file's wiring: the data lines' own
// check, the ID reads, the CFI query and what the wiring check made of the words read.
#include <cstdint>
#include <string>
#include <vector>

#include "flash/FlashCfiTable.h"
#include "flash/FlashIdReading.h"

struct FlashIdentity {
    int dataWidth = 0;               // bytes, as the FCD file wires the flash
    int addrWidth = 0;
    FlashIdReading amd;
    FlashIdReading intel;
    bool cfiAnswered = false;        // "QRY" came back, the data lines passed their check and
                                     // the table holds together
    bool qrySeen = false;            // "QRY" came back (maybe over faulty lines)
    int cfiShift = 0;                // the table sat at offset << shift
    FlashCfiTable cfi;
    // The three words read at the query's "QRY" offsets, per scaling tried (shift 0, 1).
    std::vector<std::vector<uint32_t>> qryWords;
    // The array's words at the same addresses, read before any command.
    std::vector<std::vector<uint32_t>> arrayWords;
    std::vector<std::string> wiringFindings;  // the data pins' check: one finding per line
    std::vector<std::string> tableFindings;   // where the CFI table contradicts itself
};
