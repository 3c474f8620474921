#pragma once
// Compares the chain the cable shows with the one the FCD file describes, and writes the FCD
// lines that would describe what the cable shows.
#include <string>
#include <vector>

#include "chain/DetectedChain.h"
#include "chain/ExpectedMember.h"

// 0 when the devices, their ID codes (where known), the total instruction length and the start
// of every member's instruction register (the captured ...01 where the described lengths place
// it) agree; otherwise 1 and a one-line message (no line break, no " !") naming the member at
// fault.
int CheckChain(const std::vector<ExpectedMember>& expected, const DetectedChain& seen, std::string& message);

// The report of a detected chain: the number of devices, each ID code or "no IDCODE", the total
// instruction length, and the FCD lines of section "Chain" that describe it, reusing the
// expected members whose ID codes the cable shows. Lines end in "\n".
std::string DescribeDetectedChain(const std::vector<ExpectedMember>& expected, const DetectedChain& seen);
