/*
 * Turns wiring faults between the device and the flash into readable findings by comparing bit
 * patterns, without touching the bus itself. Pin samples are judged line by line against what was
 * driven. For chip answers, each data line's levels across the words are folded into one column,
 * so that whole lines can be compared; faults that hit every line are tested first, then swapped
 * pairs, then single lines. A separate test tries both stuck levels of two address lines against
 * the letters read. The functions share no state.
 */
#include "flash/FlashWiringCheck.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace {

// Shifting a 32-bit value by 32 is undefined, so a full bus gets its mask directly; 8 lines give
// 0xFF.
uint32_t LineMask(int lines) { return lines >= 32 ? 0xFFFFFFFFu : (1u << lines) - 1u; }

// The levels of line j across the words, one bit per word.
uint32_t Column(const std::vector<uint32_t>& words, int j) {
    uint32_t column = 0;
    for (size_t r = 0; r < words.size() && r < 32; ++r) column |= ((words[r] >> j) & 1u) << r;
    return column;
}

std::string Line(int j) { return "D" + std::to_string(j); }

}  // namespace

std::vector<std::string> CheckDataPins(int lines, const std::vector<FlashPadSample>& samples) {
    std::vector<std::string> findings;
    if (samples.empty()) return findings;
    for (int j = 0; j < lines && j < 32; ++j) {
        bool wrong = false, readOne = false, readZero = false;
        for (const FlashPadSample& s : samples) {
            const uint32_t driven = (s.driven >> j) & 1u, read = (s.read >> j) & 1u;
            wrong = wrong || driven != read;
            (read != 0 ? readOne : readZero) = true;
        }
        // Only a mismatch counts, so a line that the patterns held at one level throughout is not
        // reported for reading that level.
        if (!wrong) continue;
        // A wrong line that never read 0 must have read 1 while driven 0; one that never read 1
        // failed the other way round.
        if (!readZero)
            findings.push_back("data line " + Line(j) + " reads 1 while the device drives it 0: stuck at 1, or shorted to a line that is high");
        else if (!readOne)
            findings.push_back("data line " + Line(j) + " reads 0 while the device drives it 1: stuck at 0, or shorted to ground");
        else
            findings.push_back("data line " + Line(j) + " does not read what the device drives: shorted to another line");
    }
    return findings;
}

int DifferingBits(int lines, const std::vector<uint32_t>& expected, const std::vector<uint32_t>& observed) {
    int bits = 0;
    // Words without a partner are left out. 0x51 against 0x52 differs in 0x03, which counts as 2
    // bits.
    for (size_t r = 0; r < expected.size() && r < observed.size(); ++r)
        bits += std::popcount((expected[r] ^ observed[r]) & LineMask(lines));
    return bits;
}

std::vector<std::string> ExplainAnswers(int lines, const std::vector<uint32_t>& expected,
                                        const std::vector<uint32_t>& observed) {
    std::vector<std::string> findings;
    const uint32_t mask = LineMask(lines);
    const size_t reads = std::min(expected.size(), observed.size());
    if (reads == 0 || DifferingBits(lines, expected, observed) == 0) return findings;
    bool allOnes = true, allZeros = true;
    for (size_t r = 0; r < reads; ++r) {
        allOnes = allOnes && (observed[r] & mask) == mask;
        allZeros = allZeros && (observed[r] & mask) == 0;
    }
    // These two verdicts return at once, since the same cause would otherwise be repeated as one
    // finding per wrong line.
    if (allOnes) {
        findings.push_back("no answer at all (every data line reads 1): check CS, RD and the chip's power and reset, and WR");
        return findings;
    }
    if (allZeros) {
        findings.push_back("every data line reads 0 in every answer: check the chip's power, and the data lines for a short to ground");
        return findings;
    }
    // One bit per answer: 3 reads give 7, the column of a line that was 1 in each.
    const uint32_t full = reads >= 32 ? 0xFFFFFFFFu : (1u << reads) - 1u;
    std::vector<bool> explained(static_cast<size_t>(lines), false);
    std::vector<bool> wrong(static_cast<size_t>(lines), false);
    for (int j = 0; j < lines && j < 32; ++j) wrong[static_cast<size_t>(j)] = Column(expected, j) != Column(observed, j);
    // Pairs first: line i shows what line k should, and k what i should.
    for (int i = 0; i < lines && i < 32; ++i) {
        if (!wrong[static_cast<size_t>(i)] || explained[static_cast<size_t>(i)]) continue;
        for (int k = i + 1; k < lines && k < 32; ++k) {
            if (!wrong[static_cast<size_t>(k)] || explained[static_cast<size_t>(k)]) continue;
            // With D0 and D1 crossed, Q R Y arrive as 0x52, 0x51, 0x5A: D0 shows column 2 and D1
            // shows 5, each the other's expected value.
            if (Column(observed, i) == Column(expected, k) && Column(observed, k) == Column(expected, i)) {
                findings.push_back(Line(i) + " and " + Line(k) + " look swapped");
                // Marking both keeps a line out of a second pair and out of the single-line
                // findings below.
                explained[static_cast<size_t>(i)] = explained[static_cast<size_t>(k)] = true;
                break;
            }
        }
    }
    for (int j = 0; j < lines && j < 32; ++j) {
        if (!wrong[static_cast<size_t>(j)] || explained[static_cast<size_t>(j)]) continue;
        const uint32_t column = Column(observed, j);
        if (column == full)
            findings.push_back("data line " + Line(j) + " reads 1 in every answer: not connected, or stuck");
        else if (column == 0)
            findings.push_back("data line " + Line(j) + " reads 0 in every answer: stuck at 0, or shorted");
        else
            findings.push_back("data line " + Line(j) + " reads wrong values");
    }
    return findings;
}

std::string ExplainMovedLetters(int lines, const std::vector<uint32_t>& observed, int shift) {
    constexpr uint32_t kFirst = 0x10;
    const uint32_t letters[] = {'Q', 'R', 'Y'};
    if (observed.size() != 3 || shift < 0 || shift > 8) return "";
    const uint32_t mask = LineMask(lines);
    bool same = true;
    for (size_t r = 0; r < 3; ++r) same = same && (observed[r] & mask) == letters[r];
    if (same) return "";
    // Offset bits 0 and 1 move the reads among the three letters (and 0x13); higher bits move
    // them out of the signature altogether, where nothing tells the table's bytes apart.
    for (uint32_t bit = 0; bit < 2; ++bit) {
        for (uint32_t level = 0; level < 2; ++level) {
            int known = 0;
            bool fits = true;
            for (uint32_t r = 0; r < 3 && fits; ++r) {
                // The offset the chip sees when this line is stuck. Bit 0 stuck at 1 turns 0x10,
                // 0x11, 0x12 into 0x11, 0x11, 0x13, so the letters read R, R and then a byte
                // outside the signature.
                const uint32_t moved = ((kFirst + r) & ~(1u << bit)) | (level << bit);
                // 0x13 holds the command set's low byte, below 0x20 for every set CFI names
                // (this keeps "Y Z Y", D3 open, from passing for A1 stuck at 1).
                if (moved - kFirst >= 3) {
                    fits = (observed[r] & mask) < 0x20;
                    continue;
                }
                fits = (observed[r] & mask) == letters[moved - kFirst];
                ++known;
            }
            if (!fits || known < 2) continue;
            std::string read;
            for (uint32_t word : observed) {
                const uint32_t value = word & mask;
                read += read.empty() ? "" : " ";
                read += value >= 0x20 && value < 0x7F ? std::string(1, static_cast<char>(value)) : "?";
            }
            // Offsets are shifted left on the bus, so with a shift of 1 offset bit 0 travels on
            // A1.
            const std::string line = "A" + std::to_string(bit + static_cast<uint32_t>(shift));
            return "the query's letters came back from other offsets (read " + read + " for Q R Y): address line " +
                   line + " looks stuck at " + std::to_string(level) +
                   (level == 1 ? ", or not connected" : ", or shorted to ground");
        }
    }
    return "";
}
