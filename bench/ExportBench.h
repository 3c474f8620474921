#pragma once
// Figures of the SVF export (Driver=svf) by the built bsrflash on the demo board: the peak memory
// of write runs of two image sizes (the file is streamed, so the peak grows with the image
// buffer alone, not with the file), with the wall time and size of the files written.
#include <string>

#include "BenchTable.h"

// `source`: the board's FCD file, "" for the demo board.
void BenchExport(BenchTable& table, const std::string& source);
