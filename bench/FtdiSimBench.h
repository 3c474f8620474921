#pragma once
// Figures of whole runs of the built bsrflash on the demo board through the emulated FT2232H
// (Driver=ftdi-sim) at 30 MHz: the projected wall time of A -v of 1 MiB against the pure TCK
// time, and the USB round trips per word of a read and of a write.
#include <string>

#include "BenchTable.h"

// `source`: the board's FCD file, "" for the demo board.
void BenchFtdiSimBoard(BenchTable& table, const std::string& source);

// A -v of a half-blank 1 MiB image through the emulated adapter in three programming modes
// (every word; blank words skipped; a 32-word buffer with DQ7 polling): projected times.
void BenchFtdiSimProgramming(BenchTable& table, const std::string& source);

// Paced polls through the emulated adapter, A -v of 1 MiB of random data: word by word (the
// blind WriteDelay), a 32-word buffer polled with the [Flash] times I reads from the chip's CFI
// table, and PollWrite=1 with DQ7 and DQ6 polling (questions checked later, the next word after
// the longest word time); the buffer against its floor (the scans of
// its cycles, the chip's busy time, the verify) and the modes against word by word.
void BenchFtdiSimPacing(BenchTable& table, const std::string& source);
