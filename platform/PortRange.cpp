/*
 * Checks a port range against fixed bounds and words the first problem found; a count of 0 is
 * treated as one port.
 */
#include "platform/PortRange.h"

#include <cstdio>

namespace {
constexpr unsigned long kIoSpaceEnd = 0x10000;
constexpr unsigned long kSystemBoardEnd = 0x100;
constexpr unsigned long kPciConfigFirst = 0xCF8;
constexpr unsigned long kPciConfigLast = 0xCFF;
}  // namespace

std::string PortRangeText(uint16_t base, unsigned long count) {
    const unsigned long first = base;
    char range[32];
    std::snprintf(range, sizeof range, "0x%lX-0x%lX", first, first + (count > 0 ? count - 1 : 0));
    return range;
}

std::string PortRangeProblem(uint16_t base, unsigned long count) {
    // Widened first, so that the end cannot wrap at 16 bits: 0xFFFE with 3 ports ends at 0x10000
    // and is refused.
    const unsigned long first = base;
    const unsigned long last = first + (count > 0 ? count - 1 : 0);
    const std::string ports = "the I/O ports " + PortRangeText(base, count);
    if (last >= kIoSpaceEnd) return ports + " lie beyond the I/O space; check Address";
    if (first < kSystemBoardEnd)
        return ports + " reach the system board's own ports below 0x100 (interrupt and DMA controllers, timer, "
                       "keyboard controller, CMOS and NMI mask); check Address";
    // Two ranges overlap when each starts no later than the other ends: 0xCF6-0xCF8 is refused,
    // 0xCF5-0xCF7 is not.
    if (first <= kPciConfigLast && last >= kPciConfigFirst)
        return ports + " reach the PCI configuration ports 0xCF8-0xCFF; check Address";
    return {};
}
