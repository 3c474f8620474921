#pragma once
// Figures of whole runs of the built bsrflash on the demo board: wall time of an erase, write and
// verify of a 64 KiB image with its projection onto a real parallel port, and the peak memory of
// write runs of two image sizes.
#include "BenchTable.h"

void BenchTool(BenchTable& table);
