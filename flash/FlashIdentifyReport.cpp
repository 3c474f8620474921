/*
 * Turns what was read from the chip into report text and into values for the FCD file.
 * SuggestFlashSection maps the CFI facts to a FlashSection, which FormatFlashSection prints as
 * ready lines and CompareFlashSections sets against the file's own values. FormatIdentity prints
 * the facts themselves, and WiringCheck weighs the words of the query and the ID reads to say what
 * may be wrong on the board. Nothing here runs a bus cycle or keeps state between calls, so the
 * identification has to be complete before its result is passed in.
 */
#include "flash/FlashIdentifyReport.h"

#include <algorithm>
#include <cstdio>

#include "flash/FlashIdentifier.h"
#include "flash/FlashWiringCheck.h"

namespace {

// Upper case, without "0x". With `digits` 0 there is no padding: 0x2AA gives "2AA", while 2 with 4
// digits gives "0002".
std::string Hex(uint32_t value, int digits = 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// Two digits per byte of bus width, so 0x89 on a 2-byte bus reads "0x0089". The clamp keeps an odd
// width from giving a field of no digits or one too long for Hex's buffer.
std::string Word(uint32_t value, int dataWidth) { return "0x" + Hex(value, 2 * std::clamp(dataWidth, 1, 4)); }

// 2^n as a decimal number; saturates far beyond any real time.
uint64_t Power(unsigned n) { return n < 63 ? uint64_t{1} << n : uint64_t{1} << 63; }

// " (2 MiB)", " (8 KiB)" or nothing.
std::string Binary(uint64_t size) {
    // Only exact multiples get a unit, so nothing is rounded: 1572864 is no whole number of MiB
    // and falls through to " (1536 KiB)".
    if (size >= (uint64_t{1} << 20) && size % (uint64_t{1} << 20) == 0) return " (" + std::to_string(size >> 20) + " MiB)";
    if (size >= 1024 && size % 1024 == 0) return " (" + std::to_string(size >> 10) + " KiB)";
    return "";
}

std::string Bytes(uint64_t size) { return std::to_string(size) + " bytes" + Binary(size); }

std::string Time(const FlashCfiTable& cfi, int index, const char* unit) {
    // The maximum is itself an exponent on top of the typical one, so the two are added: typical 4
    // and maximum 5 print 16 and 512. A maximum of 0 leaves only the typical time in the text.
    const unsigned typical = cfi.typical[index];
    if (typical == 0) return "not given";
    std::string text = "typical " + std::to_string(Power(typical)) + " " + unit;
    if (cfi.maximum[index] != 0)
        text += ", maximum " + std::to_string(Power(typical + cfi.maximum[index])) + " " + unit;
    return text;
}

const char* InterfaceName(uint16_t code) {
    switch (code) {
        case 0: return "x8";
        case 1: return "x16";
        case 2: return "x8/x16";
        case 3: return "x32";
        case 4: return "x16/x32";
        default: return "unknown";
    }
}

// The scaling the table answered at, for a bus of `dataWidth` bytes.
std::string Scaling(int dataWidth, int shift) {
    // The query address is 0x55 << shift, hence 0x55 or 0xAA. FormatIdentity cuts this text at "
    // (", so the short name has to stay in front of the first parenthesis.
    if (shift == 0) return dataWidth == 1 ? "x8 addresses (0x98 at 0x55)" : "x16 addresses (0x98 at 0x55)";
    return dataWidth == 1 ? "x8-in-x16 addresses (0x98 at 0xAA, byte mode)"
                          : "doubled addresses (0x98 at 0xAA: is the file's A0 the chip's A1?)";
}

std::string IdLine(const char* what, const FlashIdReading& id, int dataWidth, const std::string& tried) {
    // `tried` reaches the text only when there was no answer; it tells the reader which unlock
    // addresses were used in vain.
    if (!id.answered) return std::string(what) + ": no answer" + tried + "\n";
    std::string text = std::string(what) + ": manufacturer " + Word(id.manufacturer, dataWidth) + ", device " +
                       Word(id.device, dataWidth);
    if (id.threeWord) text += " " + Word(id.device2, dataWidth) + " " + Word(id.device3, dataWidth);
    return text + "\n";
}

// Adjacent entries of one size merged; entries of no block dropped.
std::vector<FlashCfiRegion> Normalised(const std::vector<FlashCfiRegion>& blocks) {
    std::vector<FlashCfiRegion> merged;
    for (const FlashCfiRegion& block : blocks) {
        // Dropping empty entries before the comparison lets their neighbours merge: 8 KiB x 4, 64
        // KiB x 0, 8 KiB x 4 becomes 8 KiB x 8.
        if (block.count == 0 || block.size == 0) continue;
        if (!merged.empty() && merged.back().size == block.size)
            merged.back().count += block.count;
        else
            merged.push_back(block);
    }
    return merged;
}

bool SameBlocks(const std::vector<FlashCfiRegion>& a, const std::vector<FlashCfiRegion>& b) {
    const auto x = Normalised(a), y = Normalised(b);
    // The form with both end iterators also compares the lengths, so a layout that is merely the
    // beginning of the other does not count as equal.
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](const FlashCfiRegion& p, const FlashCfiRegion& q) { return p.count == q.count && p.size == q.size; });
}

const char* PollName(PollMode poll) {
    switch (poll) {
        case PollMode::Toggle: return "toggle";
        case PollMode::Data: return "data";
        case PollMode::Status: return "status";
        case PollMode::None: break;
    }
    return "none";
}

// Rounds down: 1 gives 0, 2 gives 1, 3 gives 1 and 4 gives 2. Zero gives 0 as well.
int Log2(int value) {
    int n = 0;
    while ((1 << (n + 1)) <= value) ++n;
    return n;
}

}  // namespace

const char* CommandSetName(uint16_t commandSet) {
    switch (commandSet) {
        case 0x0001: return "Intel/Sharp extended";
        case 0x0002: return "AMD/Fujitsu standard";
        case 0x0003: return "Intel standard";
        case 0x0004: return "AMD/Fujitsu extended";
        case 0x0100: return "Mitsubishi standard";
        case 0x0101: return "Mitsubishi extended";
        case 0x0102: return "SST page write";
        case 0x0200: return "Intel performance code";
        case 0x0701: return "SST, AMD-style cycles";
        default: return "unknown";
    }
}

// Selects the unlock-style cycles and toggle polling in SuggestFlashSection. A set added here also
// needs cycles that begin with the two unlock writes used there.
bool AmdStyleCommands(uint16_t commandSet) {
    return commandSet == 0x0002 || commandSet == 0x0004 || commandSet == 0x0701;
}

bool IntelStyleCommands(uint16_t commandSet) {
    return commandSet == 0x0001 || commandSet == 0x0003 || commandSet == 0x0200;
}

// Values the chip does not give are left at the defaults of FlashSection, which FormatFlashSection
// and CompareFlashSections then take as "not given". The table is not checked again here.
FlashSection SuggestFlashSection(const FlashIdentity& identity) {
    const FlashCfiTable& cfi = identity.cfi;
    FlashSection section;
    section.dataWidth = identity.dataWidth;
    const int widthLog2 = Log2(std::max(1, identity.dataWidth));
    // The address lines count flash words, not bytes: a 2 MiB chip (sizeLog2 21) on a 2-byte bus
    // needs 21 - 1 = 20 lines. The lower bound keeps an empty table from giving a negative width.
    section.addrWidth = std::max(0, static_cast<int>(cfi.sizeLog2) - widthLog2);
    section.blocks = cfi.regions;

    // Without a typical erase time the maximum means nothing, since it is only a factor on it;
    // eraseDelay then stays unset.
    const unsigned typical = cfi.typical[2];
    if (typical != 0) {
        // The longest a block may take, from 100 ms on rounded up to whole 100 ms.
        const uint64_t longest = Power(std::min(40u, typical + cfi.maximum[2]));
        // For example, typical 10 and maximum 4 give 2^14 = 16384 ms, rounded up to 16400; 2^6 =
        // 64 ms stays as it is. Rounding up keeps the wait from falling below the chip's maximum.
        const uint64_t rounded = longest < 100 ? longest : (longest + 99) / 100 * 100;
        // Exponents up to 40 fit in 64 bits but not in the int of the section, so the wait is
        // capped at the largest int.
        section.eraseDelay = static_cast<int>(std::min<uint64_t>(rounded, 0x7FFFFFFF));
    }

    if (AmdStyleCommands(cfi.commandSet)) {
        // The addresses that really answered the ID read win over these defaults, since they are
        // proven on this wiring.
        uint32_t u1 = 0x555, u2 = 0x2AA;
        if (identity.amd.answered) {
            u1 = identity.amd.unlock1;
            u2 = identity.amd.unlock2;
        } else if (identity.dataWidth == 1 && identity.cfiShift == 1) {
            // The table answered at doubled offsets on a byte-wide bus, so the chip numbers its
            // addresses in bytes and the first unlock address 0x555 becomes 0xAAA.
            u1 = 0xAAA;
            u2 = 0x555;
        }
        // The data cycle is not part of the list: WriteFlash sends it after these commands.
        section.writeCmd = {{u1, 0xAA}, {u2, 0x55}, {u1, 0xA0}};
        // Address 0 in the last cycle stands for the block: EraseFlash puts the block's word
        // address there, while the unlock cycles keep their fixed addresses.
        section.eraseCmd = {{u1, 0xAA}, {u2, 0x55}, {u1, 0x80}, {u1, 0xAA}, {u2, 0x55}, {0, 0x30}};
    } else if (IntelStyleCommands(cfi.commandSet)) {
        section.writeCmd = {{0, 0x40}};
        // The first pair unlocks the block and the second erases it. All four addresses are 0, so
        // each cycle goes to the block being erased.
        section.eraseCmd = {{0, 0x60}, {0, 0xD0}, {0, 0x20}, {0, 0xD0}};
        // Puts the chip back to showing its array; ReadWalk sends these cycles before it reads, as
        // the chip may still be showing its status.
        section.readCmd = {{0, 0xFF}};
    } else {
        // FormatFlashSection then writes a note in place of the command keys, and
        // CompareFlashSections skips comparing them.
        section.cyclesKnown = false;
    }

    // The write buffer, and buffered programming for the command sets whose buffer cycles the
    // tool sends (AMD: 25 ... 29; Intel: E8 ... D0), polled in the set's own style.
    const bool amdBuffer = cfi.commandSet == 0x0002 || cfi.commandSet == 0x0004;
    // Narrower than the style tests above: 0x0200 and 0x0701 get command cycles and a poll mode,
    // but stay with word programming.
    const bool intelBuffer = cfi.commandSet == 0x0001 || cfi.commandSet == 0x0003;
    if (AmdStyleCommands(cfi.commandSet)) section.poll = PollMode::Toggle;
    if (IntelStyleCommands(cfi.commandSet)) section.poll = PollMode::Status;
    // An exponent of 31 or more would overflow the signed 32-bit shift; such a size is left out
    // and buffered programming stays off.
    if (cfi.bufferLog2 != 0 && cfi.bufferLog2 < 31) section.bufferBytes = int32_t{1} << cfi.bufferLog2;
    // The buffer has to hold at least two flash words, as with one it would save nothing over word
    // programming. On a 2-byte bus that means 4 bytes or more.
    if ((amdBuffer || intelBuffer) && section.bufferBytes >= 2 * identity.dataWidth &&
        section.bufferBytes <= ProgramSettings::kMaxBufferBytes)
        section.program = ProgramMode::Buffer;
    // Typical times, 2^n at 0x1F (word, us), 0x20 (buffer, us) and 0x21 (block erase, ms); the
    // buffer's only for a buffer the tool uses; a value beyond what the key takes is left out.
    const auto typicalTime = [&cfi](int index, unsigned largestLog2) {
        // Zero means both "not given" and "too large for the key", and FormatFlashSection leaves
        // out a key whose value is 0. With the limit 19 the largest value is 2^19 = 524288.
        const unsigned n = cfi.typical[index];
        return n != 0 && n <= largestLog2 ? int32_t{1} << n : 0;
    };
    section.wordTimeUs = typicalTime(0, 19);
    // Has to come after the choice of program mode above, which decides whether the buffer is
    // used.
    if (section.program == ProgramMode::Buffer) section.bufferTimeUs = typicalTime(1, 23);
    section.eraseTimeMs = typicalTime(2, 19);
    // The longest word program time: 2^(typical + maximum) at 0x1F and 0x23.
    if (cfi.typical[0] != 0 && cfi.maximum[0] != 0 && cfi.typical[0] + cfi.maximum[0] <= 19)
        section.wordTimeMaxUs = int32_t{1} << (cfi.typical[0] + cfi.maximum[0]);
    return section;
}

std::string FormatCycles(const FlashSection::Cycles& cycles) {
    std::string text;
    for (const auto& [address, data] : cycles) {
        if (!text.empty()) text += ",";
        text += Hex(address) + "," + Hex(data);
    }
    return text;
}

std::string FormatBlocks(const std::vector<FlashCfiRegion>& blocks) {
    std::string text;
    // Size comes first and in hex, count second and in decimal: eight blocks of 8 KiB give
    // "2000,8". Merging first gives equal layouts equal texts, however the chip split its regions.
    for (const FlashCfiRegion& block : Normalised(blocks)) {
        if (!text.empty()) text += ",";
        text += Hex(block.size) + "," + std::to_string(block.count);
    }
    return text;
}

// Prints from the most basic check to the most derived fact and stops at the first stage that
// failed: no "QRY", faulty data lines, then a table that contradicts itself. So the device facts
// below appear only when all three hold.
std::string FormatIdentity(const FlashIdentity& identity) {
    const int width = identity.dataWidth;
    std::string text;
    if (identity.wiringFindings.empty())
        text += "Data lines: every pin reads what the device drives\n";
    else
        for (const std::string& finding : identity.wiringFindings) text += "Data lines: " + finding + "\n";

    // Stays empty when the AMD sequence was not run, so the report does not claim unlock addresses
    // that were not sent.
    std::string tried;
    if (identity.amd.tried && !identity.amd.answered)
        tried = width == 1 ? " (unlock AAA/555, 555/2AA and 5555/2AAA)" : " (unlock 555/2AA and 5555/2AAA)";
    std::string amdWhat = "AMD autoselect";
    if (identity.amd.answered)
        amdWhat += " (unlock " + Hex(identity.amd.unlock1) + "/" + Hex(identity.amd.unlock2) + ")";
    text += IdLine(amdWhat.c_str(), identity.amd, width, tried);
    text += IdLine("Intel read identifier", identity.intel, width, "");

    if (!identity.qrySeen) {
        text += "CFI query: no \"QRY\" (read";
        for (size_t s = 0; s < identity.qryWords.size(); ++s) {
            if (s > 0) text += ";";
            for (uint32_t word : identity.qryWords[s]) text += " " + Word(word, width);
            // The index of the entry is also its address shift. Only the part before " (" is kept,
            // for example "x16 addresses".
            text += " at " + Scaling(width, static_cast<int>(s)).substr(0, Scaling(width, static_cast<int>(s)).find(" ("));
        }
        text += ")\n";
        return text;
    }
    const FlashCfiTable& cfi = identity.cfi;
    // Faulty lines can still pass the three letters by chance, so the table read over them is not
    // printed.
    if (!identity.wiringFindings.empty()) {
        text += "CFI query: \"QRY\" read back over faulty data lines: not trusted\n";
        return text;
    }
    text += "CFI query: \"QRY\" at " + Scaling(width, identity.cfiShift) + "\n";
    if (!identity.tableFindings.empty()) {
        for (const std::string& finding : identity.tableFindings)
            text += "CFI query: the table does not hold together: " + finding + "\n";
        return text;
    }
    text += "Primary command set: 0x" + Hex(cfi.commandSet, 4) + " (" + CommandSetName(cfi.commandSet) + ")";
    // If the table address is not 0 but "PRI" was not found there, the line says nothing of an
    // extended table; "no extended table" is reserved for address 0.
    if (cfi.primaryFound) {
        text += ", extended table at 0x" + Hex(cfi.primaryTable) + " (\"PRI\" " + std::string(1, cfi.primaryMajor) +
                "." + std::string(1, cfi.primaryMinor);
        if (cfi.bootFlag == 2) text += ", bottom boot";
        if (cfi.bootFlag == 3) text += ", top boot";
        text += ")";
    } else if (cfi.primaryTable == 0) {
        text += ", no extended table";
    }
    text += "\n";
    if (cfi.alternateSet != 0)
        text += "Alternate command set: 0x" + Hex(cfi.alternateSet, 4) + " (" + CommandSetName(cfi.alternateSet) + ")\n";
    text += "Device size: " + Bytes(cfi.SizeBytes()) + "\n";
    text += "Interface: " + std::string(InterfaceName(cfi.interfaceCode)) + " (0x" + Hex(cfi.interfaceCode, 4) + ")\n";
    text += "Write buffer: " + (cfi.bufferLog2 == 0 ? std::string("none") : Bytes(Power(cfi.bufferLog2))) + "\n";
    text += "Erase block regions: " + std::to_string(cfi.regions.size()) +
            (cfi.regionsReversed ? " (listed from the bottom, turned to address order)" : "") + "\n";
    uint64_t covered = 0;
    for (const FlashCfiRegion& region : cfi.regions) {
        text += "  " + std::to_string(region.count) + (region.count == 1 ? " block" : " blocks") + " of 0x" +
                Hex(region.size) + " bytes" + Binary(region.size) + "\n";
        // Widened before multiplying, as the bytes of a region can exceed 32 bits. The sum is
        // compared with the device size below to expose a table whose regions do not add up.
        covered += uint64_t{region.count} * region.size;
    }
    if (covered != cfi.SizeBytes())
        text += "  the regions cover " + std::to_string(covered) + " bytes, not the device size\n";
    text += "Word program: " + Time(cfi, 0, "us") + "\n";
    text += "Buffer program: " + Time(cfi, 1, "us") + "\n";
    text += "Block erase: " + Time(cfi, 2, "ms") + "\n";
    text += "Chip erase: " + Time(cfi, 3, "ms") + "\n";
    return text;
}

// Tests the explanations in a fixed order and returns at the first that fits, so moving a step
// changes the advice given. Faulty pins come first because each later step relies on the words
// read over them.
std::vector<std::string> WiringCheck(const FlashIdentity& identity) {
    if (!identity.wiringFindings.empty())
        return {"the data lines above do not follow the device: mend them first, the answers read over them mean little"};
    const int lines = 8 * std::clamp(identity.dataWidth, 1, 4);
    const std::vector<uint32_t> expected = FlashIdentifier::ExpectedQry();
    if (identity.qrySeen) {
        // The lines whose level is the same in all three letters.
        std::string untested;
        // The letters are 0x51, 0x52 and 0x59: D0, D1 and D3 change between them, while D2 and D4
        // to D7 do not. Lines above D7 are 0 in each, so they count as constant too.
        auto constant = [&](int j) {
            uint32_t ones = 0;
            for (uint32_t word : expected) ones += (word >> j) & 1u;
            return ones == 0 || ones == expected.size();
        };
        for (int j = 0; j < lines; ++j) {
            if (!constant(j)) continue;
            int last = j;
            while (last + 1 < lines && constant(last + 1)) ++last;
            // Runs are folded: a 1-byte bus gives "D2, D4..D7" and a 2-byte bus "D2, D4..D15". A
            // run of just two is written as a pair.
            untested += (untested.empty() ? "D" : ", D") + std::to_string(j);
            if (last > j) untested += (last > j + 1 ? "..D" : ", D") + std::to_string(last);
            j = last;
        }
        return {"\"QRY\" came back, so the lines the three letters test work; one the letters do not test (" + untested +
                ") may be open, stuck at the level the letters give it, or swapped with another such line"};
    }
    // The scaling whose answer came closest.
    size_t best = 0;
    // The strict comparison keeps the lower scaling on a tie.
    for (size_t s = 1; s < identity.qryWords.size(); ++s)
        if (DifferingBits(lines, expected, identity.qryWords[s]) < DifferingBits(lines, expected, identity.qryWords[best]))
            best = s;
    // Only true when no query words were recorded at all; the index below would then be out of
    // range.
    if (best >= identity.qryWords.size()) return {};
    std::vector<std::string> findings = ExplainAnswers(lines, expected, identity.qryWords[best]);
    // A test for "begins with", tied to the wording ExplainAnswers uses: changing that text there
    // would silently switch off this case.
    const bool noAnswer = !findings.empty() && findings.front().rfind("no answer", 0) == 0;
    // True only if every scaling read the same words before and after the query. Lists of
    // different length cannot be compared and count as changed.
    bool unchanged = identity.arrayWords.size() == identity.qryWords.size();
    for (size_t s = 0; unchanged && s < identity.qryWords.size(); ++s)
        unchanged = identity.arrayWords[s] == identity.qryWords[s];
    const bool idAnswered = identity.amd.answered || identity.intel.answered;
    // Has to precede the next test: the words are unchanged here too, but an ID answer proves that
    // the chip does take commands.
    if (idAnswered && (noAnswer || unchanged))
        return {"the chip answered an ID read but not the CFI query: a part without CFI, or data lines crossed in a way "
                "the ID commands do not show (0x98 needs D3, D4 and D7). For a part without CFI take the [Flash] values "
                "from its datasheet"};
    if (unchanged && !noAnswer)
        return {"the words read after the query are the array's contents: the chip took no command. Check WR and CS, "
                "and the chip's power and reset"};
    // The scaling with the fewest wrong bits need not be the one that explains moved letters, so
    // each is tried and the first explanation replaces the findings.
    for (size_t s = 0; s < identity.qryWords.size(); ++s) {
        const std::string moved = ExplainMovedLetters(lines, identity.qryWords[s], static_cast<int>(s));
        if (!moved.empty()) return {moved};
    }
    return findings;
}

// Notes begin with ";" so that the text can be pasted into the FCD file as it stands. `commandSet`
// serves only the note for a set whose cycles are not known.
std::string FormatFlashSection(const FlashSection& section, uint16_t commandSet) {
    std::string text = "; for this chip on the FCD file's wiring (keep its A, D, RD, WR, CS and ResetCtrl lines)\n[Flash]\n";
    text += "AddrWidth=" + std::to_string(section.addrWidth) + "\n";
    text += "DataWidth=" + std::to_string(section.dataWidth) + "\n";
    if (section.cyclesKnown) {
        text += "WriteCmd=" + FormatCycles(section.writeCmd) + "\n";
        text += "EraseCmd=" + FormatCycles(section.eraseCmd) + "\n";
        if (!section.readCmd.empty()) text += "ReadCmd=" + FormatCycles(section.readCmd) + "\n";
    } else {
        text += "; WriteCmd and EraseCmd: no cycles known for command set 0x" + Hex(commandSet, 4) +
                ", take them from the datasheet\n";
    }
    // A negative delay marks a chip that gave no erase time; 0 or more is a real value.
    if (section.eraseDelay >= 0)
        text += "EraseDelay=" + std::to_string(section.eraseDelay) + "\n";
    else
        text += "; EraseDelay: the chip gives no block erase time, take the datasheet's maximum\n";
    text += "Block=" + FormatBlocks(section.blocks) + "\n";
    // The poll mode is set for each known command set but written only together with buffered
    // programming, as the three keys belong together.
    if (section.program == ProgramMode::Buffer) {
        text += "; the chip's write buffer, polled (see \"Programming modes\"; without these three keys: one\n"
                "; word per program cycle and blind waits)\n";
        text += std::string("Poll=") + PollName(section.poll) + "\n";
        text += "Program=buffer\n";
        text += "BufferSize=" + std::to_string(section.bufferBytes) + "\n";
    }
    if (section.wordTimeUs > 0 || section.bufferTimeUs > 0 || section.eraseTimeMs > 0)
        text += "; the chip's typical times: a poll asks its first question once they are over\n";
    if (section.wordTimeUs > 0) text += "WordProgramTime=" + std::to_string(section.wordTimeUs) + "\n";
    if (section.bufferTimeUs > 0) text += "BufferProgramTime=" + std::to_string(section.bufferTimeUs) + "\n";
    if (section.eraseTimeMs > 0) text += "BlockEraseTime=" + std::to_string(section.eraseTimeMs) + "\n";
    if (section.wordTimeMaxUs > 0) text += "WordProgramTimeMax=" + std::to_string(section.wordTimeMaxUs) + "\n";
    return text;
}

// `chip` is the suggestion derived from the CFI table. A value the chip did not give is mostly
// passed over, so an empty result means no difference was found, not that every key was confirmed.
std::vector<std::string> CompareFlashSections(const FlashSection& file, const FlashSection& chip) {
    std::vector<std::string> lines;
    auto differ = [&](const char* key, const std::string& fileValue, const std::string& chipValue) {
        lines.push_back(std::string(key) + ": the FCD file says " + (fileValue.empty() ? "nothing" : fileValue) +
                        ", the chip says " + chipValue);
    };
    if (file.addrWidth != chip.addrWidth) differ("AddrWidth", std::to_string(file.addrWidth), std::to_string(chip.addrWidth));
    if (file.dataWidth != chip.dataWidth) differ("DataWidth", std::to_string(file.dataWidth), std::to_string(chip.dataWidth));
    // Without known cycles the chip's lists are empty, and comparing them would report each
    // command in the file as wrong.
    if (chip.cyclesKnown) {
        if (file.writeCmd != chip.writeCmd) differ("WriteCmd", FormatCycles(file.writeCmd), FormatCycles(chip.writeCmd));
        if (file.eraseCmd != chip.eraseCmd) differ("EraseCmd", FormatCycles(file.eraseCmd), FormatCycles(chip.eraseCmd));
        if (file.readCmd != chip.readCmd) differ("ReadCmd", FormatCycles(file.readCmd), FormatCycles(chip.readCmd));
    }
    if (chip.eraseDelay >= 0 && file.eraseDelay != chip.eraseDelay)
        differ("EraseDelay", std::to_string(file.eraseDelay),
               std::to_string(chip.eraseDelay) + (file.eraseDelay < chip.eraseDelay ? " (the file's wait is too short)"
                                                                                   : " (the file's wait is longer than needed)"));
    // Layouts are compared after merging, so "2000,4,2000,4" in the file matches "2000,8" from the
    // chip.
    if (!SameBlocks(file.blocks, chip.blocks)) differ("Block", FormatBlocks(file.blocks), FormatBlocks(chip.blocks));
    // Polling and buffered programming: only what the file asks and the chip cannot do (a
    // file without them programs one word at a time, which every chip takes).
    const bool amdPoll = file.poll == PollMode::Toggle || file.poll == PollMode::Data;
    // Toggle and data polling count as one family, set against status polling. A file with data
    // polling therefore passes on a chip for which toggle is suggested.
    if (file.poll != PollMode::None && chip.poll != PollMode::None &&
        amdPoll != (chip.poll == PollMode::Toggle || chip.poll == PollMode::Data))
        differ("Poll", PollName(file.poll), std::string(PollName(chip.poll)) + " (the file's polling is another command set's)");
    if (file.program == ProgramMode::Buffer) {
        // Zero also covers a buffer size that SuggestFlashSection left out, not just a chip that
        // reports none.
        if (chip.bufferBytes == 0)
            differ("Program", "buffer", "word (it has no write buffer)");
        else if (file.bufferBytes != chip.bufferBytes)
            differ("BufferSize", std::to_string(file.bufferBytes),
                   std::to_string(chip.bufferBytes) + (file.bufferBytes > chip.bufferBytes
                                                           ? " (the file's buffer is larger than the chip's)"
                                                           : " (the file's buffer is smaller: more program operations)"));
    }
    return lines;
}
