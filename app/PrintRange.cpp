/*
 * Prints the range as runOptions holds it, so the command must have settled start, end and length
 * first.
 */
#include "app/PrintRange.h"

#include <cstdint>
#include <cstdio>

#include "base/Console.h"
#include "app/RunOptions.h"

namespace {

void PrintValue(const char* label, int32_t value) {
    char line[64];
    // The step through uint32_t keeps a negative value at 32 bits where unsigned long is wider: -1
    // shows as 4294967295 (0xFFFFFFFF).
    unsigned long shown = static_cast<uint32_t>(value);
    std::snprintf(line, sizeof line, "%s: %lu (0x%lX)\n", label, shown, shown);
    PrintMessage(line, 0);
}

}  // namespace

void PrintRange() {
    PrintValue("Start From", runOptions.start);
    PrintValue("End Before", runOptions.end);
    PrintValue("Total Byte", runOptions.length);
}
