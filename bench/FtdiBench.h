#pragma once
// Figures of the FTDI cable: MPSSE bytes per scan against the least the engine's commands
// allow, and the host CPU per scan over a seam that does nothing.
#include "BenchTable.h"

// `cells`: length of the boundary register scanned (the demo board's when known).
void BenchFtdiCable(BenchTable& table, int cells);
