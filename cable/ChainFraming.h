#pragma once
// Where the target sits in the scans of its chain: the bits of the other members shifted before
// the target's register (the members nearer TDO) and after it, in instruction scans (their
// BYPASS opcodes, all ones) and data scans (one bypass bit each, shifted as 0).
struct ChainFraming {
    int irBefore = 0;
    int irAfter = 0;
    int drBefore = 0;
    int drAfter = 0;
    int targetIr = 0;  // the target's instruction length
    int targetDr = 0;  // the target's boundary register length

    bool Single() const { return irBefore == 0 && irAfter == 0 && drBefore == 0 && drAfter == 0; }
};
