/*
 * Decodes a flash's self-description into SpiNorParameters, reading it piece by piece through a
 * callback. ParseSfdp checks the signature, chooses the parameter headers, decodes the basic table
 * and then adds the 4-byte instruction table, whose erase opcodes are matched to the erase types
 * found before. DWORDs up to the ninth are required; later ones are decoded only when the table is
 * long enough, and otherwise the defaults of SpiNorParameters remain. After a return of 1 the
 * parameters can be partly filled and must not be used.
 */
#include "flash/SpiSfdp.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// DWORDs are little-endian, so the bytes 53 44 46 50 read as this value.
constexpr uint32_t kSignature = 0x50444653;  // "SFDP"
constexpr size_t kBasicDwordsRead = 20;      // JESD216D has 20; later DWORDs are not used
constexpr uint32_t kSpaceEnd = 1u << 24;     // SFDP addresses are 24 bits

// `index` counts from 0. Past the end the result is all ones, which many fields would take for
// real settings, so callers check the table's length first.
uint32_t Dword(const std::vector<uint8_t>& bytes, size_t index) {
    const size_t at = 4 * index;
    if (at + 4 > bytes.size()) return 0xFFFFFFFFu;
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

// Both bit numbers are inclusive: Bits(v, 18, 17) shifts by 17 and masks with 3. The field must be
// narrower than 32 bits, or the mask's shift is undefined.
uint32_t Bits(uint32_t value, int high, int low) { return (value >> low) & ((1u << (high - low + 1)) - 1u); }

// A time field: (count + 1) units, the unit code above the count bits.
int TimeMs(uint32_t field, int countBits, const int (&unitsUs)[4], bool micro) {
    // With 5 count bits, 0x23 holds count 3 and unit 1; at 16000 us per unit that is 4 x 16 = 64
    // ms.
    const uint32_t count = field & ((1u << countBits) - 1u);
    const uint32_t unit = (field >> countBits) & 3u;
    const int64_t us = int64_t{count + 1} * unitsUs[unit];
    // With `micro` the result is in microseconds; otherwise it is rounded up to whole
    // milliseconds.
    return static_cast<int>(micro ? us : (us + 999) / 1000);
}

struct ParameterHeader {
    uint16_t id = 0;       // MSB << 8 | LSB
    uint8_t major = 0;
    uint8_t minor = 0;
    uint32_t dwords = 0;
    uint32_t pointer = 0;
};

std::string HexBytes(std::span<const uint8_t> bytes) {
    std::string text;
    char item[4];
    for (uint8_t b : bytes) {
        std::snprintf(item, sizeof item, "%02X", b);
        if (!text.empty()) text += ' ';
        text += item;
    }
    return text;
}

// Reads at most `maxDwords` and sizes `bytes` to what was read, so callers get the usable length
// from it.
int ReadTable(const SfdpReader& read, const ParameterHeader& header, size_t maxDwords, std::vector<uint8_t>& bytes,
              std::string& reason) {
    const size_t dwords = std::min<size_t>(header.dwords, maxDwords);
    // A table may end exactly at the limit: 4 DWORDs from 0xFFFFF0 end at 0x1000000 and pass, 5
    // are refused.
    if (uint64_t{header.pointer} + 4 * dwords > kSpaceEnd) {
        reason = "an SFDP parameter table reaches past the SFDP space";
        return 1;
    }
    bytes.assign(4 * dwords, 0xFF);
    if (!read(header.pointer, bytes)) {
        reason = "the SFDP table could not be read";
        return 1;
    }
    return 0;
}

}  // namespace

int ParseSfdp(const SfdpReader& read, SpiNorParameters& p, std::string& reason) {
    p = SpiNorParameters();
    std::vector<uint8_t> header(8, 0xFF);
    if (!read(0, header)) {
        reason = "the SFDP table could not be read";
        return 1;
    }
    if (Dword(header, 0) != kSignature) {
        reason = "no SFDP table (the signature reads " + HexBytes(std::span(header).first(4)) + ")";
        return 1;
    }
    // Parameter headers: at most 256, each 8 bytes.
    const size_t count = size_t{header[6]} + 1;
    // The header count is stored less one: 0 means one header, 255 means 256 and a read of 2048
    // bytes.
    std::vector<uint8_t> headers(8 * count, 0xFF);
    if (!read(8, headers)) {
        reason = "the SFDP table could not be read";
        return 1;
    }
    ParameterHeader basic, fourByte;
    bool haveBasic = false, haveFourByte = false;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* h = &headers[8 * i];
        ParameterHeader entry;
        // The two halves of the ID lie at opposite ends of the header: the basic table's 0xFF00
        // has 00 in byte 0 and FF in byte 7.
        entry.id = static_cast<uint16_t>(h[7] << 8 | h[0]);
        entry.minor = h[1];
        entry.major = h[2];
        entry.dwords = h[3];
        entry.pointer = uint32_t{h[4]} | uint32_t{h[5]} << 8 | uint32_t{h[6]} << 16;
        if (entry.major != 1) continue;  // a major revision this reader does not know
        // The basic table may come more than once (later revisions after the first): the latest.
        if (entry.id == 0xFF00 && (!haveBasic || entry.minor >= basic.minor)) {
            // Between equal minor revisions the later header wins; for the 4-byte table below, the
            // first one is kept.
            basic = entry;
            haveBasic = true;
        }
        if (entry.id == 0xFF84 && !haveFourByte) {
            fourByte = entry;
            haveFourByte = true;
        }
    }
    if (!haveBasic) {
        reason = "the SFDP table has no JEDEC basic flash parameter table";
        return 1;
    }
    // The erase types sit in DWORD8 and DWORD9, so a shorter table could not say how to erase the
    // chip.
    if (basic.dwords < 9) {
        reason = "the SFDP basic parameter table has " + std::to_string(basic.dwords) + " DWORDs, fewer than 9";
        return 1;
    }
    std::vector<uint8_t> t;
    if (ReadTable(read, basic, kBasicDwordsRead, t, reason) != 0) return 1;
    const size_t dwords = t.size() / 4;
    // Counts DWORDs from 1, as the standard does.
    auto d = [&](int n) { return Dword(t, static_cast<size_t>(n - 1)); };

    const uint32_t d1 = d(1);
    switch (Bits(d1, 18, 17)) {
        case 0: p.addressMode = SpiAddressMode::ThreeByte; break;
        case 1: p.addressMode = SpiAddressMode::ThreeOrFour; break;
        case 2: p.addressMode = SpiAddressMode::FourByte; break;
        default:
            reason = "the SFDP basic parameter table gives a reserved number of address bytes";
            return 1;
    }
    const uint32_t d2 = d(2);
    // The density is in bits. With the top bit clear it is the bit count less one: 0x07FFFFFF
    // gives 16 MiB. With it set, the rest is a power of two: 32 gives 2^32 bits, or 512 MiB. An
    // exponent outside 3 to 34 becomes size 0, which the range check refuses.
    if ((d2 & 0x80000000u) == 0) {
        p.sizeBytes = (uint64_t{d2} + 1) / 8;
    } else {
        const uint32_t n = d2 & 0x7FFFFFFFu;
        p.sizeBytes = n >= 3 && n <= 34 ? (uint64_t{1} << n) / 8 : 0;
    }
    // Sizes up to 2 GiB, as for every flash the tool programs.
    if (p.sizeBytes < 256 || p.sizeBytes > (uint64_t{1} << 31)) {
        reason = "the SFDP basic parameter table gives a density (DWORD2 0x" + [d2] {
            char text[12];
            std::snprintf(text, sizeof text, "%08X", d2);
            return std::string(text);
        }() + ") outside 256 bytes to 2 GiB";
        return 1;
    }
    if (p.addressMode == SpiAddressMode::ThreeByte && p.Large()) {
        reason = "the SFDP basic parameter table gives a chip above 16 MiB with 3-byte addresses only";
        return 1;
    }
    if ((d1 & (1u << 22)) != 0) {
        const uint32_t d3 = d(3);
        p.quadOpcode = static_cast<uint8_t>(Bits(d3, 31, 24));
        // Mode clocks and wait states are added, since neither carries data: 0x08 in bits 23 to 16
        // means 8 clocks, 0x44 means 4 + 2 = 6.
        p.quadDummyClocks = static_cast<int>(Bits(d3, 20, 16) + Bits(d3, 23, 21));
        // An opcode of 00 or FF only rules out quad reads; the rest of the table is still used.
        p.quadRead = p.quadOpcode != 0 && p.quadOpcode != 0xFF;
    }

    // Erase types 1 to 4 (DWORD8, DWORD9) with their times (DWORD10).
    static constexpr int kEraseUnitsUs[4] = {1000, 16000, 128000, 1000000};
    const uint32_t d10 = dwords >= 10 ? d(10) : 0;
    // The factor from typical to maximum time: a field of 4 gives 2 x (4 + 1) = 10.
    const uint32_t multiplier = 2 * (Bits(d10, 3, 0) + 1);
    for (int type = 0; type < 4; ++type) {
        // Types 1 and 3 are in the low halves of their DWORDs, 2 and 4 in the high halves. A half
        // of 0xD810 means opcode D8 erasing 2^16 bytes, 64 KiB.
        const uint32_t pair = Bits(type < 2 ? d(8) : d(9), 16 * (type % 2) + 15, 16 * (type % 2));
        const uint32_t exponent = pair & 0xFF, opcode = pair >> 8;
        if (exponent == 0) continue;
        // The limit of 31 also keeps the 32-bit shift below defined, and no erase block may exceed
        // the chip.
        if (exponent < 8 || exponent > 31 || (uint64_t{1} << exponent) > p.sizeBytes) {
            reason = "the SFDP basic parameter table gives erase type " + std::to_string(type + 1) + " a size of 2^" +
                     std::to_string(exponent) + " bytes";
            return 1;
        }
        SpiEraseType erase;
        erase.bytes = 1u << exponent;
        erase.opcode = static_cast<uint8_t>(opcode);
        if (dwords >= 10) {
            // Each type has 7 bits, starting at bit 4: type 1 uses bits 10 to 4, type 4 bits 31 to
            // 25.
            erase.typicalMs = TimeMs(Bits(d10, 10 + 7 * type, 4 + 7 * type), 5, kEraseUnitsUs, false);
            erase.maxMs = erase.typicalMs * static_cast<int>(multiplier);
        }
        p.erases.push_back(erase);
    }
    std::sort(p.erases.begin(), p.erases.end(),
              [](const SpiEraseType& a, const SpiEraseType& b) { return a.bytes < b.bytes; });
    // Two types of one size: the first listed kept.
    p.erases.erase(std::unique(p.erases.begin(), p.erases.end(),
                               [](const SpiEraseType& a, const SpiEraseType& b) { return a.bytes == b.bytes; }),
                   p.erases.end());
    if (p.erases.empty()) {
        reason = "the SFDP basic parameter table lists no erase type";
        return 1;
    }

    if (dwords >= 11) {
        const uint32_t d11 = d(11);
        // The field is a power of two: 8 gives pages of 256 bytes.
        p.pageBytes = 1u << Bits(d11, 7, 4);
        // The program time has a single unit bit, so just the first two entries are reached; the
        // others fill the four that TimeMs takes. A field of 0x24 is count 4 in units of 64 us:
        // 320 us.
        static constexpr int kPageUnitsUs[4] = {8, 64, 8, 64};
        static constexpr int kChipUnitsUs[4] = {16000, 256000, 4000000, 64000000};
        p.programTypicalUs = TimeMs(Bits(d11, 13, 8), 5, kPageUnitsUs, true);
        p.programMaxUs = p.programTypicalUs * static_cast<int>(2 * (Bits(d11, 3, 0) + 1));
        const int64_t chipUs = int64_t{Bits(d11, 28, 24) + 1} * kChipUnitsUs[Bits(d11, 30, 29)];
        p.chipEraseTypicalMs = static_cast<int>(chipUs / 1000);
        // The maximum uses the erase multiplier of DWORD10. Count 9 in units of 4 s is 40 s
        // typical, and with a multiplier of 10 it is 400 s at most.
        p.chipEraseMaxMs = static_cast<int>(std::min<int64_t>(chipUs / 1000 * multiplier, 0x7FFFFFFF));
    }
    if (dwords >= 15) {
        const uint32_t qer = Bits(d(15), 22, 20);
        // Code 7 is reserved and becomes -1; the other codes are kept as they are.
        p.quadEnable = qer == 7 ? -1 : static_cast<int>(qer);
    }
    if (dwords >= 16) {
        const uint32_t enter = Bits(d(16), 31, 24);
        p.enterB7 = (enter & 0x03) != 0;
        // Write enable is asked for only when the chip does not list the plain B7 entry: 0x02
        // needs it, 0x03 does not.
        p.enterWithWriteEnable = (enter & 0x01) == 0 && (enter & 0x02) != 0;
    }
    // The 4-byte address instruction table.
    if (haveFourByte && fourByte.dwords >= 2) {
        std::vector<uint8_t> f;
        if (ReadTable(read, fourByte, 2, f, reason) != 0) return 1;
        const uint32_t supported = Dword(f, 0), opcodes = Dword(f, 1);
        p.read4 = (supported & 0x01) != 0;
        // The support bit stands for the 4-byte form of the 6B read, so it says nothing about a
        // chip whose quad opcode is another.
        p.quadRead4 = (supported & 0x10) != 0 && p.quadRead && p.quadOpcode == 0x6B;
        p.program4 = (supported & 0x40) != 0;
        // The 4-byte erase opcodes follow the basic table's erase types 1 to 4.
        for (int type = 0; type < 4; ++type) {
            // `p.erases` is sorted by size and no longer knows the type numbers, so the raw halves
            // are read again and matched by size and opcode. Type 3, for example, uses support bit
            // 11 and bits 23 to 16 of the opcodes.
            const uint32_t pair = Bits(type < 2 ? d(8) : d(9), 16 * (type % 2) + 15, 16 * (type % 2));
            if ((pair & 0xFF) == 0 || (supported & (1u << (9 + type))) == 0) continue;
            const uint8_t opcode4 = static_cast<uint8_t>(opcodes >> (8 * type));
            for (SpiEraseType& erase : p.erases)
                if (erase.bytes == (1u << (pair & 0xFF)) && erase.opcode == (pair >> 8)) erase.opcode4 = opcode4;
        }
    }
    // Set last, after every check has passed.
    p.fromSfdp = true;
    return 0;
}
