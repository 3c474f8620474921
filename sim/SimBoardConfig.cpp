/*
 * Reads the settings of a simulated board from an FCD file into a SimBoardConfig and refuses bad
 * values with a reason. LoadSimBoardConfig is the way in: it resets the settings and either hands
 * over to LoadSpiSettings for a serial flash or goes on with the parallel one. Both use the same
 * small readers, which leave their target alone when a key is absent, so the defaults set
 * beforehand stand. Order matters, because the chip's size and widths must be known before
 * sectors, fail addresses and line names can be checked against them. The first error ends the
 * load with 1 and leaves the settings partly filled.
 */
#include "sim/SimBoardConfig.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "chain/ReadChainLayout.h"
#include "platform/FindBeside.h"
#include "platform/Ini.h"
#include "base/Text.h"

namespace {

constexpr int kTextCapacity = 1024;
constexpr int kPathCapacity = 4096;
// 0x10000000 bytes, the upper limit for parallel and serial chips; sizes and byte addresses up to
// it fit in a uint32_t.
constexpr uint32_t kMaxChipBytes = 256u << 20;

// Cuts the trimmed text at its first blank, so "IO12 B7" gives "IO12". Blank text gives an empty
// string, which the callers report as a missing pin.
std::string FirstWord(const std::string& text) {
    std::string trimmed = Trim(text);
    size_t blank = 0;
    while (blank < trimmed.size() && !std::isspace(static_cast<unsigned char>(trimmed[blank]))) ++blank;
    return trimmed.substr(0, blank);
}

// A whole decimal number of at most 9 digits, or -1.
long ParseCount(const std::string& text) {
    // Nine digits stay below 1000000000, which fits even a 32-bit long, so the loop needs no
    // overflow check. A sign is refused like other non-digits, which leaves -1 free to mean an
    // error.
    std::string t = Trim(text);
    if (t.empty() || t.size() > 9) return -1;
    long value = 0;
    for (char c : t) {
        // isdigit is undefined for negative values, and a plain char above 0x7F may be negative,
        // hence the cast.
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Returns at least one item: empty text gives one empty string, and "a,,b" gives three items with
// an empty middle one. Callers can therefore check the number of items, and the parsers refuse the
// empty ones.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> items;
    size_t begin = 0;
    while (true) {
        size_t comma = text.find(',', begin);
        items.push_back(Trim(text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin)));
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
    return items;
}

// Accepts one to eight digits after an optional 0x, so the value cannot overflow 32 bits. "0xAA"
// gives 10 * 16 + 10 = 170. A bad digit further on leaves `value` holding the digits read before
// it, so callers must not use it after false.
bool ParseHex(const std::string& item, uint32_t& value) {
    std::string t = Trim(item);
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
    if (t.empty() || t.size() > 8) return false;
    value = 0;
    for (char c : t) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return true;
}

// A value of the FCD file; those of the board's own section may end in a "; comment".
std::string Get(const char* section, const std::string& key, const std::string& path,
                int capacity = kTextCapacity) {
    // The string_view compares the section's characters; == on the bare pointer would compare
    // addresses.
    const std::string value = IniGetString(section, key, "", capacity, path);
    return std::string_view(section) == "Simulator" ? StripComment(value) : Trim(value);
}

// A "Simulator" key of two hexadecimal numbers.
int GetPair(const char* key, const std::string& path, uint32_t& first, uint32_t& second,
            bool& given, std::string& reason) {
    std::string text = Get("Simulator", key, path);
    // Tells the caller whether the key was there. When it was not, both numbers keep what the
    // caller put in them.
    given = !text.empty();
    if (!given) return 0;
    std::vector<uint32_t> values;
    if (!ParseHexList(text, values) || values.size() != 2) {
        reason = std::string("Simulator key ") + key + " wants two hexadecimal numbers, not \"" + text + "\"";
        return 1;
    }
    // Stored after the whole list has parsed, so a bad value does not overwrite half of a default
    // pair.
    first = values[0];
    second = values[1];
    return 0;
}

// A "Simulator" key of one decimal number of at most `limit`.
int GetNumber(const char* key, const std::string& path, uint32_t& value, long limit, std::string& reason) {
    std::string text = Get("Simulator", key, path);
    // An absent key is no error: `value` keeps the default it came with.
    if (text.empty()) return 0;
    long number = ParseCount(text);
    // ParseCount's -1 for unreadable text falls under the same test as a number above the limit.
    if (number < 0 || number > limit) {
        reason = std::string("Simulator key ") + key + " wants a decimal number up to " +
                 std::to_string(limit) + ", not \"" + text + "\"";
        return 1;
    }
    value = static_cast<uint32_t>(number);
    return 0;
}

// "D<j>" with j below `lines`, or -1.
int DataLineIndex(const std::string& text, int lines) {
    // The index must lie below the bus width: with 16 lines "D15" gives 15 and "D16" gives -1.
    // Text after the number fails in ParseCount.
    std::string t = Trim(text);
    if (t.size() < 2 || (t[0] != 'D' && t[0] != 'd')) return -1;
    long index = ParseCount(t.substr(1));
    return index >= 0 && index < lines ? static_cast<int>(index) : -1;
}

// The command set by its CFI number (hexadecimal, as 0002) or by name.
int GetCommandSet(const std::string& path, uint16_t& commandSet, std::string& reason) {
    std::string text = Get("Simulator", "CommandSet", path);
    if (text.empty()) return 0;
    // The names are tried first, then the text is read as a hexadecimal number. A failed ParseHex
    // may leave digits behind: "2x" would leave 2 and pass as AMD, so the last branch sets the
    // number back to 0.
    uint32_t number = 0;
    if (EqualNoCase(text, "amd"))
        number = 0x0002;
    else if (EqualNoCase(text, "intel"))
        number = 0x0001;
    else if (EqualNoCase(text, "sst"))
        number = 0x0701;
    else if (!ParseHex(text, number))
        number = 0;
    // 0 stands for unreadable text here and fails the range check, so one message covers unknown
    // names and unsupported numbers.
    if ((number < 1 || number > 3) && number != 0x0701) {
        reason = "Simulator key CommandSet wants 0001 or 0003 (Intel), 0002 (AMD), 0701 (SST), intel, amd or sst, "
                 "not \"" + text + "\"";
        return 1;
    }
    commandSet = static_cast<uint16_t>(number);
    return 0;
}

// The broken-wiring keys.
int GetWiringFaults(const std::string& path, SimBoardConfig& config, std::string& reason) {
    // Needs dataWidth and addrWidth already stored in config.flash. A data width of 1 gives D0 to
    // D7, a width of 2 gives D0 to D15.
    const int lines = 8 * config.flash.dataWidth;
    const std::string last = "D" + std::to_string(lines - 1);
    std::string text = Get("Simulator", "StuckLine", path);
    if (!text.empty()) {
        std::vector<std::string> items = SplitCommas(text);
        // A wrong number of items turns into -1 for the level and the line, so the single check
        // below catches malformed text as well as values out of range.
        const long level = items.size() == 2 ? ParseCount(items[1]) : -1;
        config.stuckLine = items.size() == 2 ? DataLineIndex(items[0], lines) : -1;
        if (config.stuckLine < 0 || level < 0 || level > 1) {
            reason = "Simulator key StuckLine wants a data line D0.." + last + " and a level 0 or 1, not \"" +
                     text + "\"";
            return 1;
        }
        config.stuckLevel = static_cast<int>(level);
    }
    text = Get("Simulator", "SwapLines", path);
    if (!text.empty()) {
        std::vector<std::string> items = SplitCommas(text);
        if (items.size() == 2) {
            config.swapLines[0] = DataLineIndex(items[0], lines);
            config.swapLines[1] = DataLineIndex(items[1], lines);
        }
        // The item count is tested first, because swapLines was filled above only for two items.
        // Equal lines are refused since swapping a line with itself changes nothing.
        if (items.size() != 2 || config.swapLines[0] < 0 || config.swapLines[1] < 0 ||
            config.swapLines[0] == config.swapLines[1]) {
            reason = "Simulator key SwapLines wants two different data lines D0.." + last + ", not \"" + text + "\"";
            return 1;
        }
    }
    text = Get("Simulator", "OpenLine", path);
    if (!text.empty()) {
        bool known = EqualNoCase(text, "RD") || EqualNoCase(text, "WR") || EqualNoCase(text, "CS") ||
                     DataLineIndex(text, lines) >= 0;
        // Address lines are held against the simulated chip's own width: with addrWidth 20, A19 is
        // known and A20 is not.
        if (!known && text.size() >= 2 && (text[0] == 'A' || text[0] == 'a')) {
            const long index = ParseCount(text.substr(1));
            known = index >= 0 && index < config.flash.addrWidth;
        }
        if (!known) {
            reason = "Simulator key OpenLine wants a flash line (A<k>, D<j>, RD, WR or CS), not \"" + text + "\"";
            return 1;
        }
        // Kept as the user wrote it, so its letters may be in either case.
        config.openLine = text;
    }
    return 0;
}


// Shared by the parallel and the serial path, so both take the same keys for the ID code and the
// chain.
int GetIdCodeAndChain(const std::string& fcdPath, SimBoardConfig& config, std::string& reason) {
    std::string idCode = Get("Simulator", "IdCode", fcdPath);
    if (!idCode.empty()) {
        if (!ParseHex(idCode, config.idCode)) {
            reason = "Simulator key IdCode wants a hexadecimal number, not \"" + idCode + "\"";
            return 1;
        }
        // Set after the number has parsed; BuildSimBoard replaces the description's ID code only
        // when this flag is set.
        config.idCodeGiven = true;
    }
    // Chain values may be BSDL paths, so they are read with the larger path capacity.
    const auto chainValue = [&fcdPath](const std::string& key) { return Get("Simulator", key, fcdPath, kPathCapacity); };
    if (ReadChainLayout("Simulator", IniGetKeys("Simulator", fcdPath), chainValue, config.chain, reason) != 0)
        return 1;
    // Member paths are looked up from the FCD file, like the flash device's own BSDL file. A
    // member without a path keeps its empty one.
    for (ChainMemberEntry& member : config.chain.members)
        if (!member.bsdlPath.empty()) member.bsdlPath = FindBeside(member.bsdlPath, fcdPath);
    return 0;
}

// The image path is looked up from the FCD file, while the log path is kept as written. Both keys
// may be absent.
void GetImageAndLog(const std::string& fcdPath, SimBoardConfig& config) {
    std::string image = Get("Simulator", "Image", fcdPath, kPathCapacity);
    if (!image.empty()) config.imagePath = FindBeside(image, fcdPath);
    config.logPath = Get("Simulator", "Log", fcdPath, kPathCapacity);
}

// A "Simulator" key of 0 or 1.
int GetSwitch(const char* key, const std::string& path, bool& value, std::string& reason) {
    const std::string text = Get("Simulator", key, path);
    if (text.empty()) return 0;
    // Compares the text and not a number, so "01" or "yes" is refused.
    if (text != "0" && text != "1") {
        reason = std::string("Simulator key ") + key + " wants 0 or 1, not \"" + text + "\"";
        return 1;
    }
    value = text == "1";
    return 0;
}

// A hexadecimal byte address inside a flash of `bytes` bytes ("FailErase", "FailProgram").
int GetFailAddress(const char* key, const std::string& path, uint32_t bytes, int64_t& target, std::string& reason) {
    // `bytes` must be the chip's final size. For a chip of 0x100000 bytes FFFFF is the last
    // address accepted. An absent key leaves `target` as it was.
    const std::string text = Get("Simulator", key, path);
    uint32_t address = 0;
    if (text.empty()) return 0;
    if (!ParseHex(text, address) || address >= bytes) {
        reason = std::string("Simulator key ") + key + " wants a hexadecimal byte address inside the flash, not \"" + text + "\"";
        return 1;
    }
    target = address;
    return 0;
}

// The serial flash's pins, its "Simulator" keys and its broken wiring.
int LoadSpiSettings(const std::string& fcdPath, SimBoardConfig& config, std::string& reason) {
    // BuildSimBoard picks the serial board by this flag.
    config.spi = true;
    SimSpiFlashConfig& spi = config.spiFlash;
    struct PinKey {
        const char* key;
        std::string* name;
        bool required;
    };
    // Ties each key to the field that receives its pin. The table is used twice: to read the pins
    // here and to check the name in OpenLine further down. Only WP and HOLD may be left without a
    // pin.
    const PinKey pins[] = {{"SCK", &config.sckPin, true},  {"MOSI", &config.mosiPin, true},
                           {"MISO", &config.misoPin, true}, {"CS", &config.csPin, true},
                           {"WP", &config.wpPin, false},    {"HOLD", &config.holdPin, false}};
    for (const PinKey& pin : pins) {
        *pin.name = Get("Flash", pin.key, fcdPath, 64);
        if (pin.name->empty() && pin.required) {
            reason = std::string("serial flash line ") + pin.key + " has no pin in the FCD file";
            return 1;
        }
    }
    const std::string size = Get("Simulator", "Size", fcdPath);
    if (!size.empty()) {
        uint32_t bytes = 0;
        // A power of two shares no bit with the number below it: 0x100000 & 0x0FFFFF is 0, but
        // 0x180000 & 0x17FFFF is 0x100000. Zero would pass that test and is caught by the lower
        // bound.
        if (!ParseHex(size, bytes) || bytes < SimSpiFlashConfig::kBlockBytes || bytes > kMaxChipBytes ||
            (bytes & (bytes - 1)) != 0) {
            reason = "Simulator key Size wants the chip's bytes in hexadecimal, a power of two from 10000 (64 KiB) "
                     "to 10000000 (256 MiB), not \"" + size + "\"";
            return 1;
        }
        spi.sizeBytes = bytes;
    }
    // Finds the exponent of the largest power of two that fits the size: 1 MiB (0x100000) gives
    // 20, the byte 0x14. The limit on Size keeps the shift well below 32 bits.
    uint8_t log2 = 0;
    while ((uint32_t{1} << (log2 + 1)) <= spi.sizeBytes) ++log2;
    spi.jedecId[2] = log2;  // the capacity byte as most makers give it
    // Comes after the derived capacity byte so that a given ID replaces it too; the third byte may
    // then differ from the real size.
    const std::string jedecId = Get("Simulator", "JedecId", fcdPath);
    if (!jedecId.empty()) {
        std::vector<uint32_t> bytes;
        // ParseHexList lets through numbers of up to 32 bits, so each is checked to fit a byte
        // before the cast below.
        if (!ParseHexList(jedecId, bytes) || bytes.size() != 3 ||
            std::any_of(bytes.begin(), bytes.end(), [](uint32_t b) { return b > 0xFF; })) {
            reason = "Simulator key JedecId wants manufacturer, memory type and capacity, three hexadecimal bytes, "
                     "not \"" + jedecId + "\"";
            return 1;
        }
        for (int i = 0; i < 3; ++i) spi.jedecId[i] = static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
    }
    // GetNumber writes a uint32_t and the field is an int, so the default travels through a local
    // and back.
    uint32_t quadEnable = static_cast<uint32_t>(spi.quadEnable);
    if (GetNumber("QuadEnable", fcdPath, quadEnable, 6, reason) != 0) return 1;
    spi.quadEnable = static_cast<int>(quadEnable);
    if (GetSwitch("Quad", fcdPath, spi.quadRead, reason) != 0) return 1;
    if (GetSwitch("FourByteOpcodes", fcdPath, spi.fourByteOpcodes, reason) != 0) return 1;
    if (GetSwitch("Sfdp", fcdPath, spi.sfdp, reason) != 0) return 1;
    if (GetSwitch("PowerDown", fcdPath, spi.poweredDown, reason) != 0) return 1;
    bool given = false;
    // Read into locals, so the configured status registers change only when the key is present and
    // both numbers fit a byte.
    uint32_t status1 = 0, status2 = 0;
    if (GetPair("Status", fcdPath, status1, status2, given, reason) != 0) return 1;
    if (given) {
        if (status1 > 0xFF || status2 > 0xFF) {
            reason = "Simulator key Status wants status registers 1 and 2, two hexadecimal bytes";
            return 1;
        }
        spi.status1 = static_cast<uint8_t>(status1);
        spi.status2 = static_cast<uint8_t>(status2);
    }
    // Program times are in microseconds and may reach 10 s; the erase times below are in
    // milliseconds and may reach 1000 s.
    if (GetNumber("ProgramTime", fcdPath, spi.programTimeUs, 10000000, reason) != 0) return 1;
    if (GetNumber("ProgramTimeMax", fcdPath, spi.programTimeMaxUs, 10000000, reason) != 0) return 1;
    if (GetNumber("EraseTime", fcdPath, spi.sectorEraseTimeMs, 1000000, reason) != 0) return 1;
    if (GetNumber("EraseTimeMax", fcdPath, spi.sectorEraseTimeMaxMs, 1000000, reason) != 0) return 1;
    if (GetNumber("BlockEraseTime", fcdPath, spi.blockEraseTimeMs, 1000000, reason) != 0) return 1;
    if (GetNumber("BlockEraseTimeMax", fcdPath, spi.blockEraseTimeMaxMs, 1000000, reason) != 0) return 1;
    if (GetNumber("Seed", fcdPath, spi.seed, 999999999, reason) != 0) return 1;
    // Both fail addresses depend on sizeBytes, so they are read after Size.
    if (GetFailAddress("FailErase", fcdPath, spi.sizeBytes, spi.failEraseByte, reason) != 0) return 1;
    if (GetFailAddress("FailProgram", fcdPath, spi.sizeBytes, spi.failProgramByte, reason) != 0) return 1;
    if (GetIdCodeAndChain(fcdPath, config, reason) != 0) return 1;

    // The position in this table is the IO number stored in stuckLine, so "WP" gives 2. Reordering
    // the names would move the fault to another line.
    static constexpr const char* kLines[] = {"MOSI", "MISO", "WP", "HOLD"};  // IO0..IO3
    std::string text = Get("Simulator", "StuckLine", fcdPath);
    if (!text.empty()) {
        std::vector<std::string> items = SplitCommas(text);
        const long level = items.size() == 2 ? ParseCount(items[1]) : -1;
        // Cleared first, so an unknown name or a wrong number of items stays at -1 and is refused
        // below.
        config.stuckLine = -1;
        for (int k = 0; k < 4 && items.size() == 2; ++k)
            if (EqualNoCase(items[0], kLines[k])) config.stuckLine = k;
        if (config.stuckLine < 0 || level < 0 || level > 1) {
            reason = "Simulator key StuckLine wants a serial flash line (MOSI, MISO, WP or HOLD) and a level 0 or 1, "
                     "not \"" + text + "\"";
            return 1;
        }
        config.stuckLevel = static_cast<int>(level);
    }
    text = Get("Simulator", "OpenLine", fcdPath);
    if (!text.empty()) {
        bool known = false;
        // Takes the names of all six lines, also WP or HOLD when the FCD file gives them no pin.
        for (const PinKey& pin : pins) known = known || EqualNoCase(text, pin.key);
        if (!known) {
            reason = "Simulator key OpenLine wants a serial flash line (SCK, MOSI, MISO, CS, WP or HOLD), not \"" +
                     text + "\"";
            return 1;
        }
        config.openLine = text;
    }
    GetImageAndLog(fcdPath, config);
    return 0;
}

}  // namespace

// Empty text fails, because SplitCommas returns one empty item that ParseHex refuses. After a
// failure `values` holds the items before the bad one. The number of items is left to the caller
// to check.
bool ParseHexList(const std::string& text, std::vector<uint32_t>& values) {
    values.clear();
    for (const std::string& item : SplitCommas(text)) {
        uint32_t value = 0;
        if (!ParseHex(item, value)) return false;
        values.push_back(value);
    }
    return true;
}

// Lays the sectors end to end from address 0 until they cover the chip. For 0x10000 bytes,
// "4000,1,2000,2,8000,1" gives sectors at 0, 0x4000, 0x6000 and 0x8000. Pairs after the chip is
// full are still checked, up to a count of 0. dataWidth must not be 0, since sizes are divided by
// it.
int ParseSimSectors(const std::string& layout, uint32_t chipBytes, int dataWidth,
                    std::vector<SimFlashSector>& sectors, std::string& reason) {
    sectors.clear();
    std::vector<std::string> items;
    if (!Trim(layout).empty()) items = SplitCommas(layout);
    // 64 bits wide, because a sector size may be as large as 0xFFFFFFFF and start + size must not
    // wrap round.
    uint64_t start = 0;
    // Pairs of size and count, like the Flash key "Block"; an unpaired last item is ignored and
    // a count of 0 ends the layout.
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
        uint32_t size = 0;
        long count = ParseCount(items[i + 1]);
        if (!ParseHex(items[i], size) || size == 0 || count < 0) {
            reason = "sector layout \"" + layout + "\" has a bad pair \"" + items[i] + "," + items[i + 1] + "\"";
            return 1;
        }
        // A sector boundary inside a word could not be addressed: on a x16 chip an odd size is
        // refused.
        if (size % static_cast<uint32_t>(dataWidth) != 0) {
            reason = "sector size 0x" + items[i] + " is not a whole number of flash words";
            return 1;
        }
        if (count == 0) break;
        // Stops at the chip's end whatever the count says, and the last sector is cut to fit. With
        // 0x18000 bytes and "10000,3" the second sector gets 0x8000 bytes and the third is not
        // made.
        for (long n = 0; n < count && start < chipBytes; ++n) {
            const uint64_t end = std::min<uint64_t>(start + size, chipBytes);
            sectors.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)});
            start = end;
        }
    }
    // Whatever the layout leaves uncovered becomes one last sector, so an empty layout gives a
    // single sector as large as the chip. "8000,2" on 0x20000 bytes adds one of 0x10000 at
    // 0x10000.
    if (start < chipBytes)
        sectors.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(chipBytes - start)});
    return 0;
}

int LoadSimBoardConfig(const std::string& fcdPath, SimBoardConfig& config, std::string& reason) {
    // Clears what an earlier load left behind; the readers below keep existing values for absent
    // keys and would otherwise carry them over.
    config = SimBoardConfig();
    config.bsdlPath = FindBeside(Get("Chain", "Device", fcdPath), fcdPath);
    if (config.bsdlPath.empty()) {
        reason = "no BSDL file in FCD file " + fcdPath;
        return 1;
    }
    const std::string type = Get("Flash", "Type", fcdPath);
    // The serial path does its own reading and returns here, so everything further down concerns
    // the parallel flash. A missing Type counts as parallel.
    if (EqualNoCase(type, "spi")) return LoadSpiSettings(fcdPath, config, reason);
    if (!type.empty() && !EqualNoCase(type, "parallel")) {
        reason = "Flash key Type wants parallel or spi, not \"" + type + "\"";
        return 1;
    }
    const int dataWidth = IniGetInt("Flash", "DataWidth", 0, fcdPath);
    // The chip's own address lines, when a test gives it more or fewer than the FCD file wires.
    const int addrWidth = IniGetInt("Simulator", "AddrWidth", IniGetInt("Flash", "AddrWidth", 0, fcdPath), fcdPath);
    // The width is in bytes. A missing key reads as 0 and is refused here, ahead of the divisions
    // and line counts that use it.
    if (dataWidth != 1 && dataWidth != 2) {
        reason = "the simulated flash is x8 or x16 (DataWidth 1 or 2), not DataWidth " + std::to_string(dataWidth);
        return 1;
    }
    SimFlashConfig& flash = config.flash;
    flash.dataWidth = dataWidth;
    // Capping the shift at 40 avoids an undefined shift for huge widths, and 2^40 is already far
    // beyond the limit. A x16 chip may have 27 address lines (2^27 * 2 bytes = 256 MiB), a x8 chip
    // 28.
    if (addrWidth < 1 || (uint64_t{1} << std::min(addrWidth, 40)) * static_cast<uint64_t>(dataWidth) > kMaxChipBytes) {
        reason = "the simulated flash holds at most 256 MiB, AddrWidth " + std::to_string(addrWidth) + " is out of range";
        return 1;
    }
    flash.addrWidth = addrWidth;

    // Names are stored in line order, so addrPins[k] belongs to Ak. The loop runs to the simulated
    // chip's width: a larger AddrWidth in the Simulator section needs pins for the extra lines as
    // well.
    for (int k = 0; k < addrWidth; ++k) {
        std::string name = FirstWord(Get("Flash", "A" + std::to_string(k), fcdPath));
        if (name.empty()) {
            reason = "flash address line A" + std::to_string(k) + " has no pin in the FCD file";
            return 1;
        }
        config.addrPins.push_back(name);
    }
    // Eight lines for each byte of the width, stored in the same way, with dataPins[j] for Dj.
    for (int j = 0; j < 8 * dataWidth; ++j) {
        std::string name = FirstWord(Get("Flash", "D" + std::to_string(j), fcdPath));
        if (name.empty()) {
            reason = "flash data line D" + std::to_string(j) + " has no pin in the FCD file";
            return 1;
        }
        config.dataPins.push_back(name);
    }
    config.rdPin = Get("Flash", "RD", fcdPath, 64);
    config.wrPin = Get("Flash", "WR", fcdPath, 64);
    config.csPin = Get("Flash", "CS", fcdPath, 64);
    // Goes through pointers to check the three fields without copying them; the message covers all
    // three and does not say which is missing.
    for (const std::string* strobe : {&config.rdPin, &config.wrPin, &config.csPin}) {
        if (strobe->empty()) {
            reason = "flash strobe RD, WR or CS has no pin in the FCD file";
            return 1;
        }
    }

    // The simulator's own layout comes first and the Flash section's Block is the fallback, so a
    // test can give the chip other sectors than the tool expects.
    std::string layout = Get("Simulator", "Sectors", fcdPath);
    if (layout.empty()) layout = Get("Flash", "Block", fcdPath);
    if (ParseSimSectors(layout, flash.SizeBytes(), dataWidth, flash.sectors, reason) != 0)
        return 1;

    if (GetNumber("ProgramTime", fcdPath, flash.programTimeUs, 10000000, reason) != 0) return 1;
    if (GetNumber("EraseTime", fcdPath, flash.eraseTimeMs, 1000000, reason) != 0) return 1;
    if (GetNumber("ProgramTimeMax", fcdPath, flash.programTimeMaxUs, 10000000, reason) != 0) return 1;
    if (GetNumber("EraseTimeMax", fcdPath, flash.eraseTimeMaxMs, 1000000, reason) != 0) return 1;
    if (GetNumber("BufferProgramTime", fcdPath, flash.bufferProgramTimeUs, 10000000, reason) != 0) return 1;
    if (GetNumber("BufferSize", fcdPath, flash.bufferWords, 256, reason) != 0) return 1;
    if (GetNumber("FinishSpread", fcdPath, flash.finishSpreadUs, 10000000, reason) != 0) return 1;
    if (GetNumber("FinishSeed", fcdPath, flash.finishSeed, 2147483647, reason) != 0) return 1;
    // 0 and 1 both pass the bit test, so 1 is refused by name while 0 stays valid as "no buffer".
    // 8 & 7 is 0 and passes, 6 & 5 is 4 and fails. The upper end of 256 was checked by GetNumber.
    if (flash.bufferWords == 1 || (flash.bufferWords & (flash.bufferWords - 1)) != 0) {
        reason = "Simulator key BufferSize wants a power of two from 2 to 256 words (0: no buffer), not " +
                 std::to_string(flash.bufferWords);
        return 1;
    }
    // Pairs each key with the field it fills, so one loop serves both. An absent key skips to the
    // next and leaves its field at the default.
    for (auto [key, target] : {std::pair{"FailErase", &flash.failEraseByte}, std::pair{"FailProgram", &flash.failProgramByte}}) {
        const std::string text = Get("Simulator", key, fcdPath);
        uint32_t address = 0;
        if (text.empty()) continue;
        if (!ParseHex(text, address) || address >= flash.SizeBytes()) {
            reason = std::string("Simulator key ") + key + " wants a hexadecimal byte address inside the flash, not \"" + text + "\"";
            return 1;
        }
        *target = address;
    }

    // GetPair needs somewhere to put this flag; for Unlock it is not looked at, since the defaults
    // are in place before the call.
    bool given = false;
    const std::string flashId = Get("Simulator", "FlashId", fcdPath);
    if (!flashId.empty()) {
        std::vector<uint32_t> ids;
        if (!ParseHexList(flashId, ids) || (ids.size() != 2 && ids.size() != 4)) {
            reason = "Simulator key FlashId wants manufacturer and device ID (and for a three-word ID the words at "
                     "0x0E and 0x0F), two or four hexadecimal numbers, not \"" + flashId + "\"";
            return 1;
        }
        flash.manufacturerId = static_cast<uint16_t>(ids[0]);
        flash.deviceId = static_cast<uint16_t>(ids[1]);
        // With two numbers the second and third device ID words keep their defaults.
        if (ids.size() == 4) {
            flash.deviceId2 = static_cast<uint16_t>(ids[2]);
            flash.deviceId3 = static_cast<uint16_t>(ids[3]);
        }
    }
    // The unlock addresses count bytes on a x8 chip and words on a x16 one: 0x555 * 2 is 0xAAA.
    // They must be set before GetPair, which changes them only when the Unlock key is present.
    flash.unlock1 = dataWidth == 1 ? 0xAAA : 0x555;
    flash.unlock2 = dataWidth == 1 ? 0x555 : 0x2AA;
    if (GetPair("Unlock", fcdPath, flash.unlock1, flash.unlock2, given, reason) != 0) return 1;

    if (GetIdCodeAndChain(fcdPath, config, reason) != 0) return 1;
    if (GetCommandSet(fcdPath, flash.commandSet, reason) != 0) return 1;
    // Runs after the widths are stored, as it checks line names against them.
    if (GetWiringFaults(fcdPath, config, reason) != 0) return 1;
    GetImageAndLog(fcdPath, config);
    return 0;
}
