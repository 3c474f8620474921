// The chain check on scanned bits: the devices and ID codes after Test-Logic-Reset, the total
// instruction length, the message that names the member at fault, and the FCD lines that
// describe what the cable shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chain/ChainDetection.h"
#include "chain/CheckChain.h"

namespace {

struct Device {
    int irLength;
    bool hasId;
    uint32_t id;
    uint32_t irCapture = 1;  // the bits its instruction register captures, bit 0 first
};

// The TDO bits a chain of `devices` (0 nearest TDO) shifts out: the ID scan of ones after
// Test-Logic-Reset, and the instruction flush (each register capturing its pattern).
std::vector<uint8_t> IdBits(const std::vector<Device>& devices, int length) {
    std::vector<uint8_t> bits;
    for (const Device& d : devices) {
        if (!d.hasId) bits.push_back(0);
        for (int i = 0; d.hasId && i < 32; ++i) bits.push_back((d.id >> i) & 1u);
    }
    bits.resize(static_cast<size_t>(length), 1);
    return bits;
}
std::vector<uint8_t> IrBits(const std::vector<Device>& devices, int fill) {
    std::vector<uint8_t> chain;
    for (const Device& d : devices)
        for (int i = 0; i < d.irLength; ++i) chain.push_back((d.irCapture >> i) & 1u);
    const std::vector<uint8_t> in = IrFlushBits(fill);
    std::vector<uint8_t> out;
    for (uint8_t bit : in) {  // stage 0 leaves, the new bit enters at the TDI end
        out.push_back(chain.front());
        chain.erase(chain.begin());
        chain.push_back(bit);
    }
    return out;
}
DetectedChain Detect(const std::vector<Device>& devices) {
    DetectedChain seen;
    ParseIdScan(IdBits(devices, IdScanLength(kDetectMaxDevices)), kDetectMaxDevices, seen);
    ParseIrFlush(IrBits(devices, kIrFlushFill), kIrFlushFill, seen);
    return seen;
}

// Builds a member described by numbers. The value repeats them as the FCD line has them,
// "6,0x1BF06001" or just "4", since messages quote key and value. Without a known ID code, idCode
// stays 0 and idKnown tells that it means nothing.
ExpectedMember Number(const std::string& key, int irLength, bool idKnown = false, uint32_t id = 0) {
    ExpectedMember m;
    m.key = key;
    m.value = std::to_string(irLength);
    if (idKnown) {
        char hex[16];
        std::snprintf(hex, sizeof hex, ",0x%08X", id);
        m.value += hex;
    }
    m.irLength = irLength;
    m.idKnown = idKnown;
    m.idCode = id;
    return m;
}
// The device to be worked on, described by a BSDL file. Its value is the file name, so messages
// quote that and not the length or ID code.
ExpectedMember Target(int irLength, uint32_t id) {
    ExpectedMember m;
    m.key = "Device";
    m.value = "examples/demo.bsd";
    m.target = true;
    m.fromBsdl = true;
    m.irLength = irLength;
    m.idKnown = true;
    m.idCode = id;
    return m;
}

const std::vector<Device> kBoard = {{6, true, 0x1BF06001}, {8, true, 0x0BF0C093}, {4, false, 0}};
// The same chain with captures as vendors' devices give them, status bits above the 01 that
// look like further register starts (written highest bit first).
const std::vector<Device> kRealCaptures = {{6, true, 0x1BF06001, 0b010001}, {8, true, 0x0BF0C093, 0b00010101},
                                           {4, false, 0, 0b0101}};

TEST(ChainCheck, DetectsDevicesIdsAndInstructionLength) {
    const DetectedChain seen = Detect(kBoard);
    EXPECT_TRUE(seen.fault.empty()) << seen.fault;
    EXPECT_TRUE(seen.devicesComplete);
    ASSERT_EQ(seen.devices.size(), 3u);
    EXPECT_EQ(seen.devices[0].idCode, 0x1BF06001u);
    EXPECT_EQ(seen.devices[1].idCode, 0x0BF0C093u);
    EXPECT_FALSE(seen.devices[2].hasId);
    EXPECT_EQ(seen.irLength, 18);

    DetectedChain broken;
    ParseIdScan(std::vector<uint8_t>(96, 1), 2, broken);
    EXPECT_NE(broken.fault.find("TDO stays high"), std::string::npos);
    // Starts from an empty result so that the fault of the previous scan cannot satisfy the next
    // check.
    broken = DetectedChain();
    ParseIdScan(std::vector<uint8_t>(96, 0), 2, broken);
    EXPECT_NE(broken.fault.find("TDO stays low"), std::string::npos);
    broken = DetectedChain();
    ParseIrFlush(std::vector<uint8_t>(2 * 64 + 1, 0), 64, broken);
    EXPECT_NE(broken.fault.find("TDO stays low"), std::string::npos);
    broken = DetectedChain();
    ParseIrFlush(std::vector<uint8_t>(2 * 64 + 1, 1), 64, broken);
    EXPECT_NE(broken.fault.find("do not pass a 0 on"), std::string::npos);
}

TEST(ChainCheck, NamesTheMemberAtFault) {
    const std::vector<ExpectedMember> good = {Number("Member0", 6, true, 0x1BF06001), Target(8, 0x0BF0C093),
                                              Number("Member2", 4)};
    struct Case {
        std::vector<ExpectedMember> expected;
        std::vector<Device> board;
        std::string message;  // empty: a match
    };
    const std::vector<Case> cases = {
        {good, kBoard, ""},
        {{Number("Member0", 6, true, 0x1BF06001), Target(8, 0x0BF0C093), Number("Member2", 5)}, kBoard,
         "Scan chain ERROR: total instruction length is 18 bits, the FCD file describes 19: member 2 (Member2=5) has 4 "
         "instruction bits, not 5"},
        {{Number("Member0", 7, true, 0x1BF06001), Target(8, 0x0BF0C093), Number("Member2", 4)}, kBoard,
         "Scan chain ERROR: total instruction length is 18 bits, the FCD file describes 19: member 0 (Member0=7,0x1BF06001) "
         "has 6 instruction bits, not 7"},
        {good, {kBoard[0], kBoard[1]},
         "Scan chain ERROR: the cable sees 2 devices, the FCD file describes 3: member 2 (Member2=4) is missing"},
        {good, {kBoard[1], kBoard[2]},
         "Scan chain ERROR: the cable sees 2 devices, the FCD file describes 3: member 0 (Member0=6,0x1BF06001) is missing "
         "or not at place 0 (the cable shows ID 0x0BF0C093 there)"},
        {good, {kBoard[0], kBoard[1], kBoard[2], {2, true, 0x00000003}},
         "Scan chain ERROR: the cable sees 4 devices, the FCD file describes 3: device 3 (ID 0x00000003) is not described"},
        {good, {{6, true, 0x2BF06001}, kBoard[1], kBoard[2]},
         "Scan chain member 0 (Member0=6,0x1BF06001): ID CODE ERROR (0x2BF06001) Should Be 0x1BF06001"},
        {good, {{6, false, 0}, kBoard[1], kBoard[2]},
         "Scan chain member 0 (Member0=6,0x1BF06001): answers without IDCODE, Should Be 0x1BF06001"},
        {good, {kBoard[0], {8, true, 0x0BF0C095}, kBoard[2]},
         "Scan chain member 1 (Device=examples/demo.bsd): ID CODE ERROR (0x0BF0C095) Should Be 0x0BF0C093"},
        // The right total split wrongly: the target would begin inside member 0's register.
        {{Number("Member0", 5, true, 0x1BF06001), Target(8, 0x0BF0C093), Number("Member2", 5)}, kBoard,
         "Scan chain ERROR: the instruction registers captured no ...01 at bit 5, where the FCD file's instruction "
         "lengths begin member 1 (Device=examples/demo.bsd): member 0 (Member0=5,0x1BF06001) has 6 instruction bits, "
         "not 5, member 2 (Member2=5) has 4 instruction bits, not 5"},
        {{Number("Member0", 6, true, 0x1BF06001), Target(9, 0x0BF0C093), Number("Member2", 3)}, kBoard,
         "Scan chain ERROR: the instruction registers captured no ...01 at bit 15, where the FCD file's instruction "
         "lengths begin member 2 (Member2=3): member 1 (Device=examples/demo.bsd) has 8 instruction bits, not 9, "
         "member 2 (Member2=3) has 4 instruction bits, not 3"},
        // Devices whose higher captured bits look like register starts: the right split passes,
        // a wrong one that lands on a 0 is refused though the captured bits allow several splits.
        {good, kRealCaptures, ""},
        {{Number("Member0", 6, true, 0x1BF06001), Target(7, 0x0BF0C093), Number("Member2", 5)}, kRealCaptures,
         "Scan chain ERROR: the instruction registers captured no ...01 at bit 13, where the FCD file's instruction "
         "lengths begin member 2 (Member2=5): check the instruction lengths of the members before it"},
        // The target alone is never placed wrongly, whatever it captures.
        {{Target(8, 0x0BF0C093)}, {{8, true, 0x0BF0C093, 0xFE}}, ""},
    };
    for (const Case& c : cases) {
        std::string message;
        const int result = CheckChain(c.expected, Detect(c.board), message);
        EXPECT_EQ(result, c.message.empty() ? 0 : 1) << message;
        EXPECT_EQ(message, c.message);
    }
}

TEST(ChainCheck, DescribesWhatTheCableShows) {
    // The FCD file expects the target alone; the cable shows the three devices.
    const std::string text = DescribeDetectedChain({Target(8, 0x0BF0C093)}, Detect(kBoard));
    // The target is recognised at place 1 by its ID code, hence Position=1. Member keys carry the
    // place in the chain, so there is no Member1 line.
    EXPECT_EQ(text,
              "Detected scan chain: 3 devices, total instruction length 18 bits\n"
              " Device 0: ID code 0x1BF06001\n"
              " Device 1: ID code 0x0BF0C093\n"
              " Device 2: no IDCODE\n"
              "FCD lines that describe it:\n"
              "[Chain]\n"
              "Device=examples/demo.bsd\n"
              "Position=1\n"
              "Member0=6,0x1BF06001\n"
              "Member2=4\n");
    // A described member whose ID code shows keeps its key's value when its length fits.
    ExpectedMember bsdl = Number("Member0", 6, true, 0x1BF06001);
    bsdl.fromBsdl = true;
    bsdl.value = "cpu.bsd";
    // Member2 is described with 5 bits but shows 4, so its line is written anew, while cpu.bsd
    // with its fitting 6 bits is kept.
    const std::string reused = DescribeDetectedChain({bsdl, Target(8, 0x0BF0C093), Number("Member2", 5)}, Detect(kBoard));
    EXPECT_NE(reused.find("Position=1\nMember0=cpu.bsd\nMember2=4\n"), std::string::npos) << reused;
    // The target alone.
    EXPECT_EQ(DescribeDetectedChain({Target(8, 0x0BF0C093)}, Detect({kBoard[1]})),
              "Detected scan chain: 1 device, total instruction length 8 bits\n"
              " Device 0: ID code 0x0BF0C093\n"
              "FCD lines that describe it:\n[Chain]\nDevice=examples/demo.bsd\n");
    // A broken chain: only the fault.
    DetectedChain broken;
    ParseIdScan(std::vector<uint8_t>(64, 0), 1, broken);
    // With a fault set, no device list and no FCD lines follow, since a broken scan gives nothing
    // to describe.
    EXPECT_EQ(DescribeDetectedChain({Target(8, 0x0BF0C093)}, broken),
              "Detected scan chain: TDO stays low: the chain is broken or a device holds it\n");
}

}  // namespace
