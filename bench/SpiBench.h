#pragma once
// The serial NOR protocol on the scan bus: data scans per bit of reads (single and quad) and of
// page programming on the demo device's simulated board with a 4 MiB serial flash, and the
// TCK floor of a whole-chip read at 30 MHz.
class BenchTable;

void BenchSpi(BenchTable& table);
