#pragma once
// Figures of the BSDL reader: CPU time to read the largest vendor file beside the project and a
// generated file of 16384 cells (BIDIR pins on BGA balls).
#include "BenchTable.h"

void BenchBsdlReader(BenchTable& table);
