/*
 * Keeps the table of known adapters and turns the text forms of a wiring into pin masks. The
 * lookup walks the table in order and hands out a pointer into it, while both parsers cut their
 * text at commas and read the pieces with one shared hexadecimal reader. Text is handled as views
 * into the caller's string, and no view is kept after a call. The constant table is the only
 * shared state.
 */
#include "cable/FtdiPresets.h"

#include <array>
#include <cctype>
#include <vector>

namespace {

using C = FtdiChip;

// These four helpers fill FtdiSignal by position (data, oe, noe, activeHigh) and leave the line
// active low. DataOe with the same mask twice, such as 0x0020 in the table, makes those pins open
// drain.
FtdiSignal Data(uint16_t data) { return FtdiSignal{data, 0, 0, false}; }
FtdiSignal DataOe(uint16_t data, uint16_t oe) { return FtdiSignal{data, oe, 0, false}; }
FtdiSignal Oe(uint16_t oe) { return FtdiSignal{0, oe, 0, false}; }
FtdiSignal DataNoe(uint16_t data, uint16_t noe) { return FtdiSignal{data, 0, noe, false}; }

// One entry per row of the adapters' table.
const std::array<FtdiLayout, 12> kPresets{{
    {"olimex-arm-usb-tiny-h", 0x15ba, 0x002a, 'A', 0x0808, 0x0a1b, DataOe(0x0100, 0x0100), Oe(0x0200), C::Ft2232h},
    {"olimex-arm-usb-ocd-h", 0x15ba, 0x002b, 'A', 0x0908, 0x0b1b, Data(0x0100), Oe(0x0200), C::Ft2232h},
    {"digilent-hs2", 0x0403, 0x6014, 'A', 0x00e8, 0x60eb, {}, {}, C::Ft232h},
    {"digilent-hs3", 0x0403, 0x6014, 'A', 0x2088, 0x308b, {}, DataNoe(0x2000, 0x1000), C::Ft232h},
    {"digilent-smt2", 0x0403, 0x6014, 'A', 0x20e8, 0x3feb, {}, Data(0x2000), C::Ft232h},
    {"ft232h", 0x0403, 0x6014, 'A', 0x0008, 0x000b, {}, {}, C::Ft232h},
    {"ft2232h-mini-module", 0x0403, 0x6010, 'A', 0x0008, 0x000b, {}, DataOe(0x0020, 0x0020), C::Ft2232h},
    {"tigard", 0x0403, 0x6010, 'B', 0x0038, 0x003b, Data(0x0010), Data(0x0020), C::Ft2232h},
    {"bus-blaster", 0x0403, 0x6010, 'A', 0x0c08, 0x0f1b, DataNoe(0x0100, 0x0400), DataNoe(0x0200, 0x0800), C::Ft2232h},
    {"tumpa", 0x0403, 0x8a98, 'A', 0x0038, 0x087b, Data(0x0020), Data(0x0010), C::Ft2232h},
    {"flyswatter2", 0x0403, 0x6010, 'A', 0x0538, 0x057b, Data(0x0010), DataNoe(0x0020, 0x0100), C::Ft2232h},
    {"jtagkey", 0x0403, 0xcff8, 'A', 0x0c08, 0x0f1b, DataNoe(0x0100, 0x0400), DataNoe(0x0200, 0x0800), C::Ft2232d},
}};

// The length test comes first so that one index is valid for both views. The casts matter because
// std::tolower is undefined for a negative char.
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view TrimView(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Takes one to four digits after the optional prefix; that limit keeps the result within 16 bits,
// so the final cast loses nothing. "0x0a1b" gives 2587, while "00100" is refused for its fifth
// digit. `value` is written only on success.
bool ParseMask(std::string_view text, uint16_t& value) {
    text = TrimView(text);
    // A lone "0x" is not longer than two characters, so it keeps its prefix and is refused at the
    // x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty() || text.size() > 4) return false;
    unsigned result = 0;
    for (char c : text) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                       : -1;
        if (digit < 0) return false;
        result = result * 16 + static_cast<unsigned>(digit);
    }
    value = static_cast<uint16_t>(result);
    return true;
}

// Returns at least one item: empty text gives a single empty one, and "a,,b" an empty one in the
// middle, which ParseMask later refuses.
std::vector<std::string_view> SplitCommas(std::string_view text) {
    std::vector<std::string_view> items;
    size_t begin = 0;
    while (true) {
        const size_t comma = text.find(',', begin);
        items.push_back(TrimView(text.substr(begin, comma == std::string_view::npos ? std::string_view::npos
                                                                                     : comma - begin)));
        if (comma == std::string_view::npos) return items;
        begin = comma + 1;
    }
}

}  // namespace

const char* FtdiChipName(FtdiChip chip) {
    switch (chip) {
        case FtdiChip::Ft2232h: return "FT2232H";
        case FtdiChip::Ft4232h: return "FT4232H";
        case FtdiChip::Ft232h: return "FT232H";
        case FtdiChip::Ft2232d: return "FT2232D";
    }
    return "FTDI";
}

std::span<const FtdiLayout> FtdiPresets() { return kPresets; }

// The pointer leads into the constant table, so the caller must not free it and needs a copy to
// change anything.
const FtdiLayout* FindFtdiPreset(std::string_view name) {
    for (const FtdiLayout& layout : kPresets)
        if (SameNoCase(layout.name, TrimView(name))) return &layout;
    return nullptr;
}

// Builds the wiring in a local and copies it out only on success, so a refused text leaves
// `signal` as it was. For "0100, 0400, high" the first mask becomes data, the second differs from
// it and becomes noe, and the line is active high.
bool ParseFtdiSignal(std::string_view text, FtdiSignal& signal) {
    FtdiSignal result;
    text = TrimView(text);
    if (text == "-") {
        signal = result;
        return true;
    }
    int bare = 0;
    bool any = false;
    for (std::string_view item : SplitCommas(text)) {
        // A level names no pins and so does not set `any`: "low" alone is refused.
        if (SameNoCase(item, "low") || SameNoCase(item, "high")) {
            result.activeHigh = SameNoCase(item, "high");
            continue;
        }
        // Items arrive trimmed, so a blank inside one separates a word from its mask.
        const size_t space = item.find_first_of(" \t");
        uint16_t mask = 0;
        if (space == std::string_view::npos) {
            if (!ParseMask(item, mask) || bare >= 2) return false;
            if (bare++ == 0)
                result.data = mask;
            else if (mask == result.data)
                result.oe = mask;
            else
                result.noe = mask;
        } else {
            const std::string_view word = item.substr(0, space);
            if (!ParseMask(item.substr(space + 1), mask)) return false;
            if (SameNoCase(word, "data"))
                result.data = mask;
            else if (SameNoCase(word, "oe"))
                result.oe = mask;
            else if (SameNoCase(word, "noe"))
                result.noe = mask;
            else
                return false;
        }
        any = true;
    }
    // Present looks at data and oe only, so a text with just a noe mask, or with zero masks, is
    // refused; "-" is the way to say there is no line.
    if (!any || !result.Present()) return false;
    signal = result;
    return true;
}

// A trailing comma adds an empty third item and is refused. The masks are parsed straight into the
// outputs, so `value` may already have changed when `direction` fails; use both only after true.
bool ParseFtdiInit(std::string_view text, uint16_t& value, uint16_t& direction) {
    const std::vector<std::string_view> items = SplitCommas(text);
    return items.size() == 2 && ParseMask(items[0], value) && ParseMask(items[1], direction);
}
