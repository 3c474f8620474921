/*
 * Builds the banner's first line separately from printing it, so that PrintVersion can show that
 * line without the second.
 */
#include "app/PrintBanner.h"

#include <string>

#include "base/Console.h"

std::string BannerLine() {
    return std::string("Flash Programming Tool via IEEE1149.1 BSR (Version ") + kVersionText + ")\n";
}

void PrintBanner() {
    PrintMessage(BannerLine(), 0);
    PrintMessage("(C) 2026 the bsrflash developers\n\n", 0);
}
