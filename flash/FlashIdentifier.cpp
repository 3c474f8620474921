/*
 * Identifies a flash chip by sending it ID and query commands and comparing the answers with what
 * it returns in read mode. Run first tests the data lines, then resets the chip and records
 * baseline words, against which the AMD and Intel ID reads are judged. The CFI query comes last
 * because its plausibility check uses the pin findings and the AMD result. Words pass through
 * Read, which masks them to the bus width and stops using the bus once the cable is lost; Run then
 * withdraws the CFI answer.
 */
#include "flash/FlashIdentifier.h"

#include <algorithm>
#include <utility>

#include "flash/FlashWiringCheck.h"

namespace {

struct UnlockPair {
    uint32_t first;
    uint32_t second;
    int shift;  // where the IDs sit: offset << shift
};

// The unlock addresses to try: x16 parts (555/2AA) and SST-style parts (5555/2AAA) on a word
// bus; on a byte bus also x16 parts in byte mode (AAA/555, IDs at even byte addresses) and
// x8-only parts.
std::vector<UnlockPair> UnlockPairs(int dataWidth) {
    // ReadAmdIds stops at the first pair that answers, so the order here is the order of
    // preference.
    if (dataWidth == 1) return {{0xAAA, 0x555, 1}, {0x555, 0x2AA, 0}, {0x5555, 0x2AAA, 0}};
    return {{0x555, 0x2AA, 0}, {0x5555, 0x2AAA, 0}};
}

// Run reads these four offsets per shift into baseline, and ReadIds relies on their order: entries
// 0 to 3 belong to shift 0, entries 4 to 7 to shift 1.
constexpr uint32_t kIdOffsets[] = {0, 1, 0x0E, 0x0F};
constexpr int kMaxRegions = 16;

}  // namespace

FlashIdentifier::FlashIdentifier(FlashWordBus& wordBus, int width, int address)
    : bus(wordBus), dataWidth(width), addrWidth(address) {
    lines = 8 * std::clamp(dataWidth, 1, 4);
    // Two bytes give 16 lines and the mask 0xFFFF. Four bytes need the separate case, since
    // shifting a 32-bit value by 32 is undefined.
    dataMask = lines >= 32 ? 0xFFFFFFFFu : (1u << lines) - 1u;
}

std::vector<uint32_t> FlashIdentifier::ExpectedQry() { return {'Q', 'R', 'Y'}; }

// After a loss the remaining steps still run through, but their reads return 0 without a bus
// cycle.
uint32_t FlashIdentifier::Read(uint32_t address) {
    if (lost) return 0;
    const uint32_t value = bus.Read(address) & dataMask;
    if (bus.Lost()) lost = true;
    return value;
}

// The command family is not known yet, so both resets are sent.
void FlashIdentifier::ReadMode() {
    bus.Write(0, 0xF0);  // AMD reset
    bus.Write(0, 0xFF);  // Intel read array
}

FlashIdentity FlashIdentifier::Run() {
    FlashIdentity identity;
    identity.dataWidth = dataWidth;
    identity.addrWidth = addrWidth;
    CheckPins(identity);
    ReadMode();
    // The baseline must be taken before any ID command, while the chip shows its array.
    for (int shift : {0, 1})
        for (uint32_t offset : kIdOffsets) baseline.push_back(Read(offset << shift));
    for (int shift : {0, 1}) {
        std::vector<uint32_t> words;
        for (uint32_t offset = 0x10; offset <= 0x12; ++offset) words.push_back(Read(offset << shift));
        identity.arrayWords.push_back(words);
    }
    ReadAmdIds(identity);
    ReadIntelIds(identity);
    QueryCfi(identity);
    if (lost) identity.cfiAnswered = false;
    return identity;
}

void FlashIdentifier::CheckPins(FlashIdentity& identity) {
    std::vector<FlashPadSample> samples;
    // All zeros and all ones show lines stuck at a level; the two alternating patterns put
    // neighbouring lines at opposite levels, which shows shorts between them.
    for (uint32_t pattern : {0u, 0xFFFFFFFFu, 0x55555555u, 0xAAAAAAAAu}) {
        const uint32_t driven = pattern & dataMask;
        samples.push_back({driven, bus.DriveAndSample(driven) & dataMask});
    }
    if (bus.Lost()) lost = true;
    identity.wiringFindings = CheckDataPins(lines, samples);
}

// Reads the IDs at `shift`; answered when they differ from the array's words there.
bool FlashIdentifier::ReadIds(FlashIdReading& reading, int shift) {
    reading.tried = true;
    reading.shift = shift;
    // At shift 1 the device code is read at address 2 and compared with baseline[5].
    const size_t base = shift == 0 ? 0 : 4;
    reading.manufacturer = Read(0u << shift);
    reading.device = Read(1u << shift);
    reading.answered = reading.manufacturer != baseline[base] || reading.device != baseline[base + 1];
    // Only the low byte is tested, so a 16-bit device word such as 0x227E counts too.
    reading.threeWord = reading.answered && (reading.device & 0xFF) == 0x7E;
    if (reading.threeWord) {
        reading.device2 = Read(0x0Eu << shift);
        reading.device3 = Read(0x0Fu << shift);
    }
    return reading.answered;
}

void FlashIdentifier::ReadAmdIds(FlashIdentity& identity) {
    for (const UnlockPair& pair : UnlockPairs(dataWidth)) {
        FlashIdReading reading;
        reading.unlock1 = pair.first;
        reading.unlock2 = pair.second;
        bus.Write(pair.first, 0xAA);
        bus.Write(pair.second, 0x55);
        bus.Write(pair.first, 0x90);
        const bool answered = ReadIds(reading, pair.shift);
        // Leaves ID mode before the next pair is tried or the Intel sequence starts.
        bus.Write(0, 0xF0);
        // With no answer at all, the first attempt stays on record; a later pair replaces it only
        // by answering.
        if (answered || !identity.amd.tried) identity.amd = reading;
        if (answered || lost) return;
    }
}

void FlashIdentifier::ReadIntelIds(FlashIdentity& identity) {
    bus.Write(0, 0xFF);
    bus.Write(0, 0x90);
    // This sequence has no unlock cycles and is tried at shift 0 only.
    ReadIds(identity.intel, 0);
    bus.Write(0, 0xFF);
}

uint8_t FlashIdentifier::CfiByte(uint32_t offset, int shift) {
    const uint32_t word = Read(offset << shift);
    // Collects bits above D7 over the whole table read, for CheckCfiTable to judge afterwards.
    upperBits |= word & ~0xFFu;
    return static_cast<uint8_t>(word & 0xFF);
}

void FlashIdentifier::QueryCfi(FlashIdentity& identity) {
    const std::vector<uint32_t> expected = ExpectedQry();
    for (int shift : {0, 1}) {
        // The query address moves with the offsets: 0x55 at shift 0, 0xAA at shift 1.
        bus.Write(0x55u << shift, 0x98);
        std::vector<uint32_t> words;
        for (uint32_t offset = 0x10; offset <= 0x12; ++offset) words.push_back(Read(offset << shift));
        identity.qryWords.push_back(words);
        const bool qry = DifferingBits(lines, expected, words) == 0;
        if (qry && !lost) {
            identity.qrySeen = true;
            identity.cfiShift = shift;
            // The table has to be read before ReadMode below ends the query mode.
            ReadCfiTable(identity, shift);
            CheckCfiTable(identity);
        }
        ReadMode();
        if (qry || lost) break;
    }
    // The signature alone is not enough: a single wiring or table finding withholds the answer,
    // though the values read stay in the identity.
    identity.cfiAnswered = identity.qrySeen && identity.wiringFindings.empty() && identity.tableFindings.empty();
}

// A data line that the "QRY" letters leave untested (open, stuck at their level, two of them
// swapped) lets the signature through and spoils the rest: the table must hold together.
void FlashIdentifier::CheckCfiTable(FlashIdentity& identity) {
    const FlashCfiTable& cfi = identity.cfi;
    std::vector<std::string>& findings = identity.tableFindings;
    if (upperBits != 0) findings.push_back("data lines above D7 read 1 in the table, where every CFI chip gives 0");
    if (cfi.sizeLog2 < 10 || cfi.sizeLog2 > 31)
        findings.push_back("device size 2^" + std::to_string(cfi.sizeLog2) + " bytes is no size of a NOR flash");
    if (cfi.interfaceCode > 5)
        findings.push_back("interface code " + std::to_string(cfi.interfaceCode) + " is not one CFI defines");
    // The sum is 64 bits wide because garbled counts and sizes can exceed 32 bits.
    uint64_t covered = 0;
    for (const FlashCfiRegion& region : cfi.regions) covered += uint64_t{region.count} * region.size;
    if (cfi.regions.empty() || cfi.regions.size() > 8)
        findings.push_back(std::to_string(cfi.regions.size()) + " erase block regions, where a chip has 1 to 8");
    else if (covered != cfi.SizeBytes())
        findings.push_back("the erase block regions cover " + std::to_string(covered) + " bytes, the device size is " +
                           std::to_string(cfi.SizeBytes()));
    // These are the bounds ReadCfiTable uses; outside them the signature was never looked for, so
    // its absence means nothing.
    if (cfi.primaryTable > 0x2C && cfi.primaryTable < 0x100 && !cfi.primaryFound)
        findings.push_back("no \"PRI\" at the primary table address");
    const bool amd = cfi.commandSet == 0x0002 || cfi.commandSet == 0x0004 || cfi.commandSet == 0x0701;
    // Applied only when the table is otherwise consistent, as a garbled one could hold a false
    // command set.
    if (amd && findings.empty() && !identity.amd.answered)
        findings.push_back("an AMD-style chip that did not take the unlock cycles of autoselect");
}

void FlashIdentifier::ReadCfiTable(FlashIdentity& identity, int shift) {
    FlashCfiTable& cfi = identity.cfi;
    auto word = [&](uint32_t offset) {
        // CFI stores the low byte first: 0x02 at 0x13 and 0x00 at 0x14 give command set 0x0002.
        return static_cast<uint16_t>(CfiByte(offset, shift) | (CfiByte(offset + 1, shift) << 8));
    };
    cfi.commandSet = word(0x13);
    cfi.primaryTable = word(0x15);
    cfi.alternateSet = word(0x17);
    for (int i = 0; i < 4; ++i) {
        cfi.typical[i] = CfiByte(0x1F + static_cast<uint32_t>(i), shift);
        cfi.maximum[i] = CfiByte(0x23 + static_cast<uint32_t>(i), shift);
    }
    cfi.sizeLog2 = CfiByte(0x27, shift);
    cfi.interfaceCode = word(0x28);
    cfi.bufferLog2 = CfiByte(0x2A, shift);
    // The cap limits the reads a garbled count can cause; 9 to 16 regions are still stored and
    // then reported by CheckCfiTable.
    const int regions = std::min<int>(CfiByte(0x2C, shift), kMaxRegions);
    for (int i = 0; i < regions; ++i) {
        const uint32_t at = 0x2D + 4 * static_cast<uint32_t>(i);
        const uint32_t units = word(at + 2);
        // The table holds the block count less one and the size in units of 256 bytes, with 0
        // meaning 128 bytes. A count word of 0x007F and a size word of 0x0100 give 128 blocks of
        // 65536 bytes.
        cfi.regions.push_back({uint32_t{word(at)} + 1, units == 0 ? 128u : units * 256u});
    }
    // The primary extended table, when it lies where a short table can: its signature and
    // version, and for the AMD command sets the boot block flag (version 1.1 on).
    const uint32_t pri = cfi.primaryTable;
    if (pri > 0x2C && pri < 0x100) {
        cfi.primaryFound = CfiByte(pri, shift) == 'P' && CfiByte(pri + 1, shift) == 'R' &&
                           CfiByte(pri + 2, shift) == 'I';
        if (cfi.primaryFound) {
            cfi.primaryMajor = static_cast<char>(CfiByte(pri + 3, shift));
            cfi.primaryMinor = static_cast<char>(CfiByte(pri + 4, shift));
            const bool amd = cfi.commandSet == 0x0002 || cfi.commandSet == 0x0004;
            // The version digits are ASCII characters: 1.0 is left out, while 1.1, 1.3 and 2.0
            // pass. With the table at 0x40 the flag is read at 0x4F.
            if (amd && (cfi.primaryMajor > '1' || (cfi.primaryMajor == '1' && cfi.primaryMinor >= '1')))
                cfi.bootFlag = CfiByte(pri + 0xF, shift);
        }
    }
    // Some top-boot parts list their regions from the bottom: the boot blocks belong at the top.
    if (cfi.bootFlag == 3 && cfi.regions.size() > 1 && cfi.regions.front().size < cfi.regions.back().size) {
        // Eight 8 KiB blocks followed by 127 of 64 KiB become 127 of 64 KiB followed by the eight
        // small ones. The covered total does not change.
        std::reverse(cfi.regions.begin(), cfi.regions.end());
        cfi.regionsReversed = true;
    }
}
