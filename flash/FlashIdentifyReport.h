#pragma once
// The identify command's texts: the facts read from the chip, the [Flash] section derived from
// them for the FCD file's wiring, and the values the FCD file gives differently.
#include <cstdint>
#include <string>
#include <vector>

#include "flash/FlashIdentity.h"
#include "flash/FlashSection.h"

// "AMD/Fujitsu standard" and the like; "unknown" for a number not listed.
const char* CommandSetName(uint16_t commandSet);
bool AmdStyleCommands(uint16_t commandSet);
bool IntelStyleCommands(uint16_t commandSet);

// The [Flash] values for the identified chip (meaningful when the CFI query answered).
FlashSection SuggestFlashSection(const FlashIdentity& identity);

// The facts, one per line: data line check, IDs, CFI facts or the wiring check.
std::string FormatIdentity(const FlashIdentity& identity);
// When the CFI query did not answer: what the words read suggest about the wiring, one finding
// per line.
std::vector<std::string> WiringCheck(const FlashIdentity& identity);
// The ready [Flash] section (heading line included).
std::string FormatFlashSection(const FlashSection& section, uint16_t commandSet);
// "555,AA,2AA,55" and "2000,8,10000,31".
std::string FormatCycles(const FlashSection::Cycles& cycles);
std::string FormatBlocks(const std::vector<FlashCfiRegion>& blocks);

// One line per value `file` gives differently from `chip` (values compared, not texts).
std::vector<std::string> CompareFlashSections(const FlashSection& file, const FlashSection& chip);
