#pragma once
// Figures of the programming modes on the demo board: data scans and port accesses per written
// word for word and buffered programming, the projected time of A -v of a half-blank 1 MiB image
// in each mode, and the simulated time of a polled erase of the whole chip against the blind
// delay at its worst-case erase time.
#include <string>

#include "BenchTable.h"

// `fcdPath`: a copy of the demo board's FCD file (see MakeDemoFcd).
void BenchProgramming(BenchTable& table, const std::string& fcdPath);
