// The MPSSE bytes of single scans, pinned byte for byte, and what they capture on the emulated
// FT2232H: TMS commands of at most 6 bits with TDI in bit 7, byte then bit shifts for the body,
// the last bit in a TMS command with the exit, and the navigation after it in the same command.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "MpsseRig.h"

namespace {

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char item[4];
    for (uint8_t byte : bytes) {
        std::snprintf(item, sizeof item, "%02X", byte);
        if (!text.empty()) text += ' ';
        text += item;
    }
    return text;
}

// count bits of a pattern: bit i is 1 when (i * 5 + 3) % 7 < 3.
std::vector<uint8_t> Pattern(int count) {
    std::vector<uint8_t> bytes(static_cast<size_t>((count + 7) / 8), 0);
    for (int i = 0; i < count; ++i)
        if ((i * 5 + 3) % 7 < 3) bytes[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
    return bytes;
}

bool Bit(const std::vector<uint8_t>& bytes, int i) { return ((bytes[static_cast<size_t>(i / 8)] >> (i % 8)) & 1u) != 0; }

struct ScanCase {
    const char* name;
    bool ir;
    int count;
    bool capture;
    const char* expected;  // the bytes from Select-DR-Scan to Select-DR-Scan, flushed
};

// Pattern(n) starts 0x32 0x99 0x4C; bit 8 is 1, bit 219 is 0.
class Scans : public testing::TestWithParam<ScanCase> {};

TEST_P(Scans, BytesAndCapture) {
    const ScanCase c = GetParam();
    MpsseRig rig;
    ASSERT_EQ(rig.Open(), 0) << rig.reason;
    rig.ToSelectDr();
    if (!c.ir) {
        // The boundary register under SAMPLE: it captures the safe values.
        const uint8_t sample = MpsseRig::kSample;
        rig.ScanIr(MpsseRig::kIrLength, &sample, nullptr);
        rig.cable->Flush();
        rig.recorder->TakeWritten();
    }
    const std::vector<uint8_t> tdi = Pattern(c.count);
    std::vector<uint8_t> tdo(tdi.size(), 0xEE);
    if (c.ir)
        rig.ScanIr(c.count, tdi.data(), c.capture ? tdo.data() : nullptr);
    else
        rig.ScanDr(c.count, tdi.data(), c.capture ? tdo.data() : nullptr);
    ASSERT_EQ(rig.cable->Flush(), 0);
    std::string expected = c.expected;
    if (c.count == 220) {
        // 27 whole bytes of the pattern after the three header bytes.
        const std::vector<uint8_t> body(tdi.begin(), tdi.begin() + 27);
        expected.replace(expected.find("..."), 3, Hex(body));
    }
    EXPECT_EQ(rig.recorder->TakeWritten(), expected);
    EXPECT_EQ(rig.sim->Chip()->Faults(), std::vector<std::string>{});
    if (!c.capture) return;
    for (int i = 0; i < c.count; ++i) {
        // IR: ...01 (a ninth bit is the first one shifted in, a 0); DR: the safe values.
        const bool want = c.ir ? (i == 0) : MpsseRig::SafeValue(i) != 0;
        EXPECT_EQ(Bit(tdo, i), want) << "bit " << i;
    }
    // Bits past the scan in its last byte are left alone.
    if (c.count % 8 != 0) {
        EXPECT_EQ(tdo.back() >> (c.count % 8), 0xEE >> (c.count % 8));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Scans,
    testing::Values(
        // One bit: the exit clock joins the navigation, 5 TMS bits with the data bit on TDI.
        ScanCase{"dr1", false, 1, false, "4B 04 1C"},
        ScanCase{"dr1Capture", false, 1, true, "6B 04 1C 87"},
        ScanCase{"dr7", false, 7, false, "4B 01 00 1B 05 32 4B 02 07"},
        ScanCase{"dr7Capture", false, 7, true, "4B 01 00 3B 05 32 6B 02 07 87"},
        ScanCase{"dr8", false, 8, false, "4B 01 00 1B 06 32 4B 02 07"},
        ScanCase{"dr8Capture", false, 8, true, "4B 01 00 3B 06 32 6B 02 07 87"},
        // The last bit is a 1: TDI high (bit 7) through the exit and the navigation.
        ScanCase{"dr9", false, 9, false, "4B 01 00 19 00 00 32 4B 02 87"},
        ScanCase{"dr9Capture", false, 9, true, "4B 01 00 39 00 00 32 6B 02 87 87"},
        ScanCase{"dr220", false, 220, false, "4B 01 00 19 1A 00 ... 1B 02 04 4B 02 07"},
        ScanCase{"dr220Capture", false, 220, true, "4B 01 00 39 1A 00 ... 3B 02 04 6B 02 07 87"},
        ScanCase{"ir1", true, 1, false, "4B 05 39"},
        ScanCase{"ir7Capture", true, 7, true, "4B 02 01 3B 05 32 6B 02 07 87"},
        ScanCase{"ir8", true, 8, false, "4B 02 01 1B 06 32 4B 02 07"},
        ScanCase{"ir8Capture", true, 8, true, "4B 02 01 3B 06 32 6B 02 07 87"},
        ScanCase{"ir9Capture", true, 9, true, "4B 02 01 39 00 00 32 6B 02 87 87"}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

}  // namespace
