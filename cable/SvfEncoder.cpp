#include "cable/SvfEncoder.h"

#include <algorithm>

namespace {

bool Bit(const std::vector<uint8_t>& bits, int i) {
    const auto byte = static_cast<size_t>(i / 8);
    return byte < bits.size() && ((bits[byte] >> (i % 8)) & 1) != 0;
}

// Whether bits [first, first + count) of `bits` all equal `value`.
bool AllAre(const std::vector<uint8_t>& bits, int first, int count, bool value) {
    for (int i = 0; i < count; ++i)
        if (Bit(bits, first + i) != value) return false;
    return true;
}

// "n TDI (ones)" of a header or trailer: BYPASS opcodes are all ones, bypass bits 0.
std::string Padding(bool ir, int count) {
    std::string text = std::to_string(count);
    if (count == 0) return text;
    std::vector<uint8_t> bits(static_cast<size_t>((count + 7) / 8), ir ? 0xFF : 0x00);
    return text + " TDI (" + SvfEncoder::Hex(bits, 0, count) + ")";
}

}  // namespace

SvfEncoder::SvfEncoder(uint32_t frequencyHz) : frequency(frequencyHz) {}

std::string SvfEncoder::Hex(const std::vector<uint8_t>& bits, int first, int count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const int digits = (count + 3) / 4;
    std::string text(static_cast<size_t>(std::max(digits, 1)), '0');
    for (int d = 0; d < digits; ++d) {
        int value = 0;
        for (int b = 0; b < 4; ++b) {
            const int i = 4 * d + b;
            if (i < count && Bit(bits, first + i)) value |= 1 << b;
        }
        text[static_cast<size_t>(digits - 1 - d)] = kDigits[value];
    }
    return text;
}

std::string SvfEncoder::Real(int64_t value, int exponent) {
    if (value <= 0) return "0";
    std::string digits = std::to_string(value);
    const int power = static_cast<int>(digits.size()) - 1 + exponent;
    std::string fraction = digits.substr(1);
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    if (fraction.empty()) fraction = "0";
    const int magnitude = power < 0 ? -power : power;
    return digits.substr(0, 1) + "." + fraction + "E" + (power < 0 ? "-" : "+") + (magnitude < 10 ? "0" : "") +
           std::to_string(magnitude);
}

void SvfEncoder::PulseTrst() { body += "TRST ON;\nTRST OFF;\n"; }

void SvfEncoder::Reset() { body += "STATE RESET;\n"; }

void SvfEncoder::Frame(bool ir, int before, int after) {
    int& inForceBefore = ir ? irBefore : drBefore;
    int& inForceAfter = ir ? irAfter : drAfter;
    if (before != inForceBefore) body += std::string(ir ? "HIR " : "HDR ") + Padding(ir, before) + ";\n";
    if (after != inForceAfter) body += std::string(ir ? "TIR " : "TDR ") + Padding(ir, after) + ";\n";
    inForceBefore = before;
    inForceAfter = after;
}

void SvfEncoder::Scan(bool ir, int count, const std::vector<uint8_t>& tdi, const std::vector<uint8_t>* expected,
                      const std::vector<uint8_t>* mask) {
    // A scan of the whole chain whose other members get their BYPASS bits carries the target's
    // bits alone, the others in the header and trailer; any other scan goes as it is.
    int before = ir ? frame.irBefore : frame.drBefore;
    int after = ir ? frame.irAfter : frame.drAfter;
    const int target = ir ? frame.targetIr : frame.targetDr;
    const bool framed = !frame.Single() && count == before + target + after &&
                        AllAre(tdi, 0, before, ir) && AllAre(tdi, before + target, after, ir) &&
                        (mask == nullptr || (AllAre(*mask, 0, before, false) && AllAre(*mask, before + target, after, false)));
    if (!framed) before = after = 0;
    Frame(ir, before, after);
    const int length = count - before - after;
    std::string line = std::string(ir ? "SIR " : "SDR ") + std::to_string(length) + " TDI (" + Hex(tdi, before, length) + ")";
    if (expected != nullptr && mask != nullptr)
        line += " TDO (" + Hex(*expected, before, length) + ") MASK (" + Hex(*mask, before, length) + ")";
    body += line + ";\n";
}

void SvfEncoder::Wait(int64_t clocks, int64_t microseconds) {
    if (clocks <= 0 && microseconds <= 0) return;
    std::string line = "RUNTEST";
    if (clocks > 0) line += " " + std::to_string(clocks) + " TCK";
    if (microseconds > 0) line += " " + Real(microseconds, -6) + " SEC";
    body += line + ";\n";
}

std::string SvfEncoder::Finish(const std::vector<std::string>& header) {
    std::string text;
    for (const std::string& line : header) text += "// " + line + "\n";
    text += "TRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSTATE RESET;\nFREQUENCY " + Real(frequency, 0) + " HZ;\n";
    text += body;
    return text;
}
