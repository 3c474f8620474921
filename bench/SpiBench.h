#pragma once
// The serial NOR protocol on the scan bus: data scans per bit of reads (single and quad) and of
// page programming on the demo device's simulated board with a 4 MiB serial flash, the TCK
// floor of a whole-chip read at 30 MHz, and R and A -v through the emulated FT2232H at 30 MHz
// projected to the whole chip.
class BenchTable;

void BenchSpi(BenchTable& table);
