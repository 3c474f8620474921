/*
 * Turns a byte range into an ordered list of erase steps, checking it against the chip's size and
 * sector grid first. On failure the list is left empty and the reason is set.
 */
#include "flash/SpiErasePlan.h"

#include <cstdio>

int PlanSpiErase(const SpiNorParameters& chip, uint64_t begin, uint64_t end, std::vector<SpiEraseStep>& steps,
                 std::string& reason, bool chipErase) {
    steps.clear();
    const SpiEraseType* sector = chip.Erase(4096);
    // Without a 4 KiB erase, the first listed type sets the grid.
    if (sector == nullptr && !chip.erases.empty()) sector = &chip.erases.front();
    if (sector == nullptr) {
        reason = "the chip has no erase command";
        return 1;
    }
    const SpiEraseType* block = chip.Erase(65536);
    // A block no larger than the sector would gain nothing.
    if (block != nullptr && block->bytes <= sector->bytes) block = nullptr;
    if (begin <= end && end > chip.sizeBytes && chip.sizeBytes > 0) {
        // The FCD file's layout is larger than the chip says it is.
        char last[16];
        std::snprintf(last, sizeof last, "0x%08X", static_cast<unsigned>(chip.sizeBytes - 1));
        reason = std::string("the range reaches past the chip's end at ") + last;
        return 1;
    }
    if (begin > end || end > chip.sizeBytes || begin % sector->bytes != 0 || end % sector->bytes != 0) {
        reason = "the erase range does not lie on the chip's " + std::to_string(sector->bytes) + "-byte sectors";
        return 1;
    }
    if (chipErase && begin == 0 && end == chip.sizeBytes && end > sector->bytes) {
        steps.push_back({0, static_cast<uint32_t>(chip.sizeBytes), true});
        return 0;
    }
    for (uint64_t at = begin; at < end;) {
        // For 0xF000 to 0x21000 with 4 KiB sectors this gives a sector at 0xF000, a block at
        // 0x10000 and a sector at 0x20000.
        const bool wholeBlock = block != nullptr && at % block->bytes == 0 && at + block->bytes <= end;
        const uint32_t bytes = wholeBlock ? block->bytes : sector->bytes;
        steps.push_back({static_cast<uint32_t>(at), bytes, false});
        at += bytes;
    }
    return 0;
}
