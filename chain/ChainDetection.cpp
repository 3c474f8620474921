/*
 * Reads a chain's make-up from vectors that hold one TDO bit per byte, and builds the TDI pattern
 * of the instruction scan. ParseIdScan lists the devices and ParseIrFlush measures the total
 * instruction length, given the same fill as IrFlushBits. Neither clears an earlier fault, so a
 * chain should come in fresh.
 */
#include "chain/ChainDetection.h"

#include <string>

void ParseIdScan(const std::vector<uint8_t>& tdo, int maxDevices, DetectedChain& chain) {
    chain.devices.clear();
    chain.devicesComplete = false;
    const size_t size = tdo.size();
    size_t pos = 0;
    bool anyZero = false;
    for (uint8_t bit : tdo) anyZero = anyZero || bit == 0;
    if (size > 0 && !anyZero) {
        chain.fault = "TDO stays high: no device answers (check the cable and the board's power)";
        return;
    }
    while (pos < size) {
        if (tdo[pos] == 0) {
            if (static_cast<int>(chain.devices.size()) == maxDevices) break;
            chain.devices.push_back({false, 0});
            ++pos;
            continue;
        }
        // A 1 starts an ID code, or the ones shifted in once every device has passed.
        if (pos + 32 > size) break;
        uint32_t word = 0;
        for (int i = 0; i < 32; ++i) word |= static_cast<uint32_t>(tdo[pos + static_cast<size_t>(i)] & 1u) << i;
        if (word == 0xFFFFFFFFu) {
            chain.devicesComplete = true;
            return;
        }
        // Tested after the all-ones word, so a chain of exactly maxDevices can still be found
        // complete.
        if (static_cast<int>(chain.devices.size()) == maxDevices) break;
        chain.devices.push_back({true, word});
        pos += 32;
    }
    // The loop counts each 0 as a device without IDCODE, so a line stuck low has to be told apart
    // before the device limit is blamed.
    bool allZero = true;
    for (uint8_t bit : tdo) allZero = allZero && bit == 0;
    if (allZero)
        chain.fault = "TDO stays low: the chain is broken or a device holds it";
    else if (static_cast<int>(chain.devices.size()) >= maxDevices)
        chain.fault = "more than " + std::to_string(maxDevices) + " devices, or a chain that does not pass the bits on";
}

// A fill of 3 gives 1110111.
std::vector<uint8_t> IrFlushBits(int fill) {
    std::vector<uint8_t> bits(static_cast<size_t>(2 * fill + 1), 1);
    bits[static_cast<size_t>(fill)] = 0;
    return bits;
}

void ParseIrFlush(const std::vector<uint8_t>& tdo, int fill, DetectedChain& chain) {
    chain.irLength = -1;
    chain.irCapture.clear();
    // The 0 enters at clock `fill` and leaves one total length later: with fill 8 and the first 0
    // at index 13, the length is 5, and the first 5 bits out are the captured ones.
    const size_t start = static_cast<size_t>(fill);
    size_t zero = start;
    while (zero < tdo.size() && tdo[zero] != 0) ++zero;
    if (zero >= tdo.size()) {
        chain.fault = "the instruction registers do not pass a 0 on within " + std::to_string(fill) +
                      " bits (TDO stuck high, or a chain longer than that)";
        return;
    }
    const int length = static_cast<int>(zero - start);
    if (length == 0) {
        chain.fault = "TDO stays low in the instruction scan: the chain is broken";
        return;
    }
    if (static_cast<size_t>(length) > tdo.size()) return;
    chain.irLength = length;
    chain.irCapture.assign(tdo.begin(), tdo.begin() + length);
}
