#pragma once
// The I/O ports a parallel-port back end may drive. A base address that is a typo can name the
// system board's own ports, and a run with the rights to write them would send JTAG patterns to
// the interrupt controllers, the keyboard controller, the CMOS index and NMI mask or the PCI
// configuration ports; those ranges are refused before any port is asked for.
#include <cstdint>
#include <string>

// Why the `count` ports from `base` may not be driven, or empty when they may: beyond the 16-bit
// I/O space, below 0x100 (the system board's ports), or reaching the PCI configuration ports
// 0xCF8-0xCFF. The reason names the ports and ends "check Address".
std::string PortRangeProblem(uint16_t base, unsigned long count);
// The `count` ports from `base` as messages name them: "0x378-0x37A".
std::string PortRangeText(uint16_t base, unsigned long count);
