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
