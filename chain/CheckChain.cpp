/*
 * Compares a described scan chain with the one found on the cable, and turns a found chain back
 * into FCD lines. CheckChain goes from coarse to fine: number of devices, ID codes, total
 * instruction length, then where the registers begin in the captured bits. The first stage that
 * disagrees ends the check, so later stages can rely on equal counts and matching codes.
 * DescribeDetectedChain settles the target's place and the members to reuse first, because their
 * lengths steer the split of the captured bits. Both use SplitInstructionBits for that split, and
 * nothing is kept between calls.
 */
#include "chain/CheckChain.h"

#include <algorithm>
#include <cstdio>

namespace {

// Longest register the split search tries. With n devices, a capture of more than 32 * n bits
// therefore has no split at all.
constexpr int kMaxIrLength = 32;

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The mask is applied to the device's code only, so the expected code must already be 0 where the
// mask is 0. With mask 0x0FFFFFFF, expected 0x0362D093 matches a device showing 0x2362D093. A
// member without a known code matches whatever stands at its place, even a device without IDCODE.
bool Matches(const ExpectedMember& member, const DetectedDevice& device) {
    if (!member.idKnown) return true;
    return device.hasId && (device.idCode & member.idMask) == member.idCode;
}

std::string Seen(const DetectedDevice& device) {
    return device.hasId ? "ID " + Hex(device.idCode) : "no IDCODE";
}

std::string MemberName(const std::vector<ExpectedMember>& expected, size_t place) {
    return "member " + std::to_string(place) + " (" + expected[place].Label() + ")";
}

// Splits the captured instruction bits into one register per device: each begins with the
// captured 1 and, from 2 bits on, the 0 above it. Among the splits it prefers those that keep
// the most hinted lengths (0: no hint). `lengths` gets the best split; the result is the number
// of best splits (0: none, 2: two or more).
int SplitInstructionBits(const std::vector<uint8_t>& capture, const std::vector<int>& hints, std::vector<int>& lengths) {
    const int total = static_cast<int>(capture.size());
    const int n = static_cast<int>(hints.size());
    lengths.assign(static_cast<size_t>(n), 0);
    if (n == 0) return total == 0 ? 1 : 0;
    // best[k][s]: most hints kept by devices k.. placed from bit s to the end, -1 when none fit.
    const size_t width = static_cast<size_t>(total) + 1;
    // Row n stands for "no device left". Its one valid entry is the end of the capture, so a split
    // counts only when it uses up all the bits.
    std::vector<int> best(static_cast<size_t>(n + 1) * width, -1);
    std::vector<int> count(static_cast<size_t>(n + 1) * width, 0);
    const auto at = [width](int k, int s) { return static_cast<size_t>(k) * width + static_cast<size_t>(s); };
    best[at(n, total)] = 0;
    count[at(n, total)] = 1;
    // Goes from the last device to the first, since row k is computed from row k + 1.
    for (int k = n - 1; k >= 0; --k) {
        for (int s = 0; s < total; ++s) {
            if (capture[static_cast<size_t>(s)] != 1) continue;
            for (int length = 1; length <= kMaxIrLength && s + length <= total; ++length) {
                // Bit s + 1 belongs to the register for every length from 2 on, so a 1 there rules
                // out all longer ones too.
                if (length >= 2 && capture[static_cast<size_t>(s + 1)] != 0) break;
                const int rest = best[at(k + 1, s + length)];
                if (rest < 0) continue;
                // A hint of 0 never scores, because lengths start at 1. For capture 1,0,1,0,1,0
                // and two devices, both 2+4 and 4+2 fit. Without hints they tie; with hints 4 and
                // 2 the second scores 2 against 0 and is the only best split.
                const int score = rest + (hints[static_cast<size_t>(k)] == length ? 1 : 0);
                int& b = best[at(k, s)];
                int& c = count[at(k, s)];
                if (score > b) {
                    b = score;
                    c = count[at(k + 1, s + length)];
                } else if (score == b) {
                    // Callers need to know only whether the best split is unique, so the count
                    // stops at 2 and cannot overflow on long captures.
                    c = std::min(2, c + count[at(k + 1, s + length)]);
                }
            }
        }
    }
    // The lengths stay all 0 here, so callers must look at the result before they use them.
    if (best[at(0, 0)] < 0) return 0;
    int s = 0;
    // Follows the best scores forward from bit 0. In a tie the shortest length that still reaches
    // the best score wins. The 01 pattern needs no second test: where bit s + 1 is 1, the table
    // scored length 1 only, and that is tried first.
    for (int k = 0; k < n; ++k) {
        for (int length = 1; length <= kMaxIrLength && s + length <= total; ++length) {
            const int rest = best[at(k + 1, s + length)];
            if (rest >= 0 && rest + (hints[static_cast<size_t>(k)] == length ? 1 : 0) == best[at(k, s)]) {
                lengths[static_cast<size_t>(k)] = length;
                s += length;
                break;
            }
        }
    }
    return count[at(0, 0)];
}

// Every instruction register captures 1 in its lowest bit and 0 above it (from 2 bits on); the
// higher captured bits are the device's own and may look alike. A member that the described
// lengths place where the capture is not ...01 is therefore certainly placed wrongly, while a
// capture that fits proves nothing more. The first member is left out: it begins at bit 0
// whatever the lengths say. Gives the place of the first misplaced member and its start bit in
// `start`, or -1 when every start fits (or the capture is not the described length).
int MisplacedMember(const std::vector<ExpectedMember>& expected, const std::vector<uint8_t>& capture, size_t& start) {
    start = 0;
    for (size_t k = 0; k < expected.size(); ++k) {
        // A negative length counts as 0, which keeps the conversion to an unsigned type from
        // producing a huge value.
        const size_t length = static_cast<size_t>(std::max(expected[k].irLength, 0));
        // Stops before the lookups below could read past the end of the capture.
        if (start + length > capture.size()) return -1;
        // An empty register has no bit to test and counts as fitting; a 1-bit register has only
        // the 1. Suppose lengths 4 and 5 are described and the capture is 1,0,0,0,0,1,0,0,0:
        // member 1 would begin at bit 4, which is 0, so the result is 1 with `start` at 4.
        const bool fits = length == 0 || (capture[start] == 1 && (length < 2 || capture[start + 1] == 0));
        if (k > 0 && !fits) return static_cast<int>(k);
        start += length;
    }
    return -1;
}

}  // namespace

// `message` is written only when the result is 1; on success it keeps what the caller had in it.
int CheckChain(const std::vector<ExpectedMember>& expected, const DetectedChain& seen, std::string& message) {
    if (!seen.fault.empty()) {
        message = "Scan chain ERROR: " + seen.fault;
        return 1;
    }
    const size_t described = expected.size();
    const size_t found = seen.devices.size();
    if (!seen.devicesComplete || found != described) {
        message = "Scan chain ERROR: the cable sees " + std::string(seen.devicesComplete ? "" : "at least ") +
                  std::to_string(found) + (found == 1 && seen.devicesComplete ? " device" : " devices") +
                  ", the FCD file describes " + std::to_string(described) + ": ";
        // Finds the first place where both sides differ. With codes A, B, C described and A, C
        // seen, it stops at 1 and names member 1, showing C's code there. Members without a known
        // code match anything, so the place named can lie behind the real gap.
        size_t k = 0;
        while (k < std::min(found, described) && Matches(expected[k], seen.devices[k])) ++k;
        if (k < std::min(found, described))
            message += MemberName(expected, k) + " is missing or not at place " + std::to_string(k) + " (the cable shows " +
                       Seen(seen.devices[k]) + " there)";
        else if (k < described)
            message += MemberName(expected, k) + " is missing";
        else
            message += "device " + std::to_string(k) + " (" + Seen(seen.devices[k]) + ") is not described";
        return 1;
    }
    // Both lists have the same size from here on, so one index serves both. A mismatch also
    // implies that the member's code is known, which makes it fit to print.
    for (size_t k = 0; k < described; ++k) {
        if (Matches(expected[k], seen.devices[k])) continue;
        const DetectedDevice& device = seen.devices[k];
        message = "Scan chain " + MemberName(expected, k) + ": " +
                  (device.hasId ? "ID CODE ERROR (" + Hex(device.idCode) + ")" : std::string("answers without IDCODE,")) +
                  " Should Be " + Hex(expected[k].idCode);
        return 1;
    }
    int sum = 0;
    std::vector<int> hints;
    for (const ExpectedMember& member : expected) {
        sum += member.irLength;
        // The described lengths serve as hints, so the split departs from them as little as the
        // captured bits allow.
        hints.push_back(member.irLength);
    }
    const char* fallback = ": check the instruction lengths of the members";
    if (seen.irLength == sum) {
        size_t start = 0;
        const int place = MisplacedMember(expected, seen.irCapture, start);
        // The one successful exit: count, codes, total length and register starts have all agreed.
        if (place < 0) return 0;
        message = "Scan chain ERROR: the instruction registers captured no ...01 at bit " + std::to_string(start) +
                  ", where the FCD file's instruction lengths begin " + MemberName(expected, static_cast<size_t>(place));
        // A member's start is the sum of the lengths before it, so a wrong start points at those
        // and not at its own length.
        fallback = ": check the instruction lengths of the members before it";
    } else {
        message = "Scan chain ERROR: total instruction length is " + std::to_string(seen.irLength) +
                  " bits, the FCD file describes " + std::to_string(sum);
    }
    std::vector<int> lengths;
    const int splits = SplitInstructionBits(seen.irCapture, hints, lengths);
    std::string blamed;
    int wrong = 0;
    // A member is blamed only when the best split is unique; a tie would make the blame arbitrary.
    // With 5 and 4 bits described and 1,0,0,0,0,1,0,0 captured, the one split is 5+3, so only
    // member 1 is named, with 3 bits instead of 4.
    for (size_t k = 0; splits == 1 && k < described; ++k) {
        if (lengths[k] == expected[k].irLength) continue;
        ++wrong;
        blamed += (blamed.empty() ? "" : ", ") + MemberName(expected, k) + " has " + std::to_string(lengths[k]) +
                  " instruction bits, not " + std::to_string(expected[k].irLength);
    }
    message += wrong > 0 ? ": " + blamed : fallback;
    return 1;
}

std::string DescribeDetectedChain(const std::vector<ExpectedMember>& expected, const DetectedChain& seen) {
    std::string text = "Detected scan chain: ";
    if (!seen.fault.empty()) return text + seen.fault + "\n";
    const size_t found = seen.devices.size();
    text += std::string(seen.devicesComplete ? "" : "at least ") + std::to_string(found) +
            (found == 1 && seen.devicesComplete ? " device" : " devices");
    text += seen.irLength >= 0 ? ", total instruction length " + std::to_string(seen.irLength) + " bits\n"
                               : ", total instruction length not measured\n";
    for (size_t k = 0; k < found; ++k) {
        const DetectedDevice& device = seen.devices[k];
        text += " Device " + std::to_string(k) + ": " + (device.hasId ? "ID code " + Hex(device.idCode) : "no IDCODE") + "\n";
    }
    // The FCD lines need the end of the chain, at least one device and a measured length. Without
    // these the report ends with the list of devices.
    if (!seen.devicesComplete || found == 0 || seen.irLength < 0) return text;

    // The target: the one device showing its ID code, else its described place.
    size_t targetPlace = found;
    // If several members were marked as target, the last one would count.
    const ExpectedMember* target = nullptr;
    size_t describedPlace = 0;
    for (size_t k = 0; k < expected.size(); ++k) {
        if (expected[k].target) {
            target = &expected[k];
            describedPlace = k;
        }
    }
    bool targetGuessed = false;
    if (target != nullptr && target->idKnown) {
        int matches = 0;
        // Takes the first device that shows the target's code. If none or several do, the place is
        // marked as a guess.
        for (size_t k = 0; k < found; ++k) {
            if (Matches(*target, seen.devices[k])) {
                if (matches == 0) targetPlace = k;
                ++matches;
            }
        }
        targetGuessed = matches != 1;
    } else {
        targetGuessed = true;
    }
    // `found` stands for "no place yet". The described place is used if the cable has that many
    // devices, else place 0.
    if (targetPlace == found) targetPlace = describedPlace < found ? describedPlace : 0;

    // Every other device reuses a described member that shows the same ID code, the one at the
    // same place first.
    std::vector<const ExpectedMember*> reused(found, nullptr);
    std::vector<bool> used(expected.size(), false);
    // The first pass pairs equal places only, the second any places. If devices 1 and 2 both show
    // the code of member 2, device 2 gets it; a single free pass would have given it to device 1.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < found; ++k) {
            if (k == targetPlace || reused[k] != nullptr || !seen.devices[k].hasId) continue;
            for (size_t j = 0; j < expected.size(); ++j) {
                const ExpectedMember& member = expected[j];
                // A member without a known code would match any device and so proves nothing.
                // `used` keeps one member from describing two devices.
                if (used[j] || member.target || !member.idKnown || !Matches(member, seen.devices[k])) continue;
                if (pass == 0 && j != k) continue;
                reused[k] = &member;
                used[j] = true;
                break;
            }
        }
    }
    // Devices that are neither the target nor paired with a member keep hint 0, so their lengths
    // come from the captured bits alone.
    std::vector<int> hints(found, 0);
    for (size_t k = 0; k < found; ++k) {
        if (k == targetPlace && target != nullptr) hints[k] = target->irLength;
        else if (reused[k] != nullptr) hints[k] = reused[k]->irLength;
    }
    std::vector<int> lengths;
    const int splits = SplitInstructionBits(seen.irCapture, hints, lengths);

    text += "FCD lines that describe it:\n[Chain]\n";
    text += "Device=" + (target != nullptr ? target->value : std::string("<BSDL file of the target>")) + "\n";
    // A lone device needs no Position line, as the place defaults to 0.
    if (found > 1 || targetPlace != 0) text += "Position=" + std::to_string(targetPlace) + "\n";
    for (size_t k = 0; k < found; ++k) {
        if (k == targetPlace) continue;
        const DetectedDevice& device = seen.devices[k];
        const std::string key = "Member" + std::to_string(k) + "=";
        // Without a split there is no length to write, so the line goes out commented with ";" and
        // a placeholder for the user to fill in.
        if (splits == 0) {
            text += "; " + key + "<instruction length>" + (device.hasId ? "," + Hex(device.idCode) : "") + "\n";
            continue;
        }
        // The BSDL file is named again only if its length agrees with the split. Otherwise the
        // line gives the split's length and the code seen, such as "Member1=6,0x0362D093".
        if (reused[k] != nullptr && reused[k]->fromBsdl && reused[k]->irLength == lengths[k])
            text += key + reused[k]->value + "\n";
        else
            text += key + std::to_string(lengths[k]) + (device.hasId ? "," + Hex(device.idCode) : "") + "\n";
    }
    if (targetGuessed && found > 1)
        text += "; the target's place is a guess: Position is the place of the device Device describes\n";
    // The notes exclude one another: the target's length is compared with its BSDL file only when
    // the split is unique, since a tied split is no evidence against the file.
    if (splits == 0)
        text += "; the captured instruction bits show no split into registers: give each length by hand\n";
    else if (splits > 1)
        text += "; the instruction lengths are a guess from the captured bits: check them\n";
    else if (target != nullptr && lengths[targetPlace] != target->irLength)
        text += "; the captured bits give the target " + std::to_string(lengths[targetPlace]) +
                " instruction bits, its BSDL file " + std::to_string(target->irLength) + "\n";
    return text;
}
