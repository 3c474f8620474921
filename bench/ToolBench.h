#pragma once
// Figures of whole runs of the built bsrflash on the demo board: wall time of an erase, write and
// verify of a 64 KiB image with its projection onto a real parallel port, and the peak memory of
// write runs of two image sizes.
#include <string>

#include "BenchTable.h"

// `source`: the board's FCD file, "" for the demo board.
void BenchTool(BenchTable& table, const std::string& source);
