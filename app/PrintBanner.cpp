#include "app/PrintBanner.h"

#include <string>

#include "base/Console.h"

void PrintBanner() {
    PrintMessage(std::string("Flash Programming Tool via IEEE1149.1 BSR (Version ") + kVersionText + ")\n", 0);
    PrintMessage("(C) 2026 the bsrflash developers\n\n", 0);
}
