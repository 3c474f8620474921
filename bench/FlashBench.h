#pragma once
// Figures of the flash operations on the demo board: port traffic per word and per erased block
// against the protocol's minimum, the tool's CPU per port access through whole operations, and
// the speed of the in-process simulated board.
#include <string>

#include "BenchTable.h"

// The board's boundary register length, 0 when the board cannot be set up.
int BoardCells(const std::string& fcdPath);
void BenchFlashTraffic(BenchTable& table, const std::string& fcdPath);
void BenchFlashCpu(BenchTable& table, const std::string& fcdPath);
void BenchSimBoard(BenchTable& table, const std::string& fcdPath);
