#pragma once
// The fixed texts the tool prints, as the tests expect them.
#include <string>

inline const std::string kBannerText =
    "Flash Programming Tool via IEEE1149.1 BSR (Version 0.8a)\n"
    "(C) 2026 the bsrflash developers\n\n";

inline const std::string kUsageText =
    "Usage: bsrflash command [options]\n"
    "command: (case insensitive)\n"
    "\tR\t\tRead from Flash\n"
    "\tW\t\tWrite to Flash\n"
    "\tE\t\tErase Flash\n"
    "\tV\t\tVerify data in Flash\n"
    "\tT\t\tTest scan chain\n"
    "\tA\t\tAutomatic erase + write\n"
    "option: (case insensitive)\n"
    "\t-V\t\tVerify(off)\n"
    "\t-D\t\tDebug mode (off)\n"
    "\t-C\t\tFCD file name (default.fcd)\n"
    "\t-F\t\tData file name (zembo.bin)\n"
    "\t-S\t\tStart address (0, decimal in byte)\n"
    "\t-L\t\tData Length (256 or size of file, decimal in byte)\n";

// The line after "Unknown Cable Driver !": every driver the FCD key Cable/Driver takes.
inline const std::string kCableDriversLine = "Cable drivers: parport, ppdev, remote, sim, ftdi, ftdi-sim, xvc, xvc-sim, gpio, gpio-sim, jlink, jlink-sim, cmsis-dap, cmsis-dap-sim, svf\n";
