#pragma once
// Figures of the cable alone: port traffic per scan and the tool's CPU cost per port access,
// both over a back end that does nothing.
#include "BenchTable.h"

// `cells`: length of the boundary register scanned (the demo board's when known).
void BenchCableTraffic(BenchTable& table, int cells);
void BenchCableCpu(BenchTable& table, int cells);
