#pragma once
// Figures of the probe cables on the demo board beside the FTDI cable's: the emulated J-Link (12
// MHz) and CMSIS-DAP probe (10 MHz) and the emulated GPIO lines (1 us per line call), whose logs
// project the time a real one would take, and the XVC cable over loopback against a
// bsrflash-sim --xvc server (wall time): round trips per read word, bytes on the wire per read
// scan, and A -v of 1 MiB.
#include <string>

#include "BenchTable.h"

// `source`: the board's FCD file, "" for the demo board.
void BenchProbes(BenchTable& table, const std::string& source);
