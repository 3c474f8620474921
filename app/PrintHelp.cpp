#include "app/PrintHelp.h"

#include <string>

#include "app/PrintBanner.h"
#include "base/Console.h"
#include "app/PrintUsage.h"

#ifndef BSRFLASH_BUILD_VERSION
// A definition from the build must also be a string literal, since PrintVersion joins it to its
// neighbours at compile time.
#define BSRFLASH_BUILD_VERSION "unknown"
#endif

bool AsksForHelp(std::string_view argument) {
    return argument == "--help" || argument == "-h" || argument == "-H" || argument == "-?";
}

bool AsksForVersion(std::string_view argument) { return argument == "--version"; }

void PrintHelp() {
    PrintBanner();
    PrintUsage();
    // The usage text also follows every refused command line, so its lines stay as they are and
    // the command it does not list is named here.
    PrintMessage("Also command I: Identify Flash (IDs, CFI, a [Flash] section, wiring check)\n", 0);
    PrintMessage("Numbers for -S and -L: decimal, or hexadecimal after 0x.\n", 0);
    PrintMessage("See bsrflash(1) (man bsrflash) for the FCD file, the exit statuses and examples.\n", 0);
}

void PrintVersion() {
    PrintMessage(BannerLine(), 0);
    PrintMessage("bsrflash " BSRFLASH_BUILD_VERSION "\n", 0);
}
