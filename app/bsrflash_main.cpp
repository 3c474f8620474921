#include <cstdio>

#include "app/PrintMessage.h"

int main() {
    PrintMessage("Flash Programming Tool via IEEE1149.1 BSR (Version 0.8a)\n", 0);
    return 0;
}
