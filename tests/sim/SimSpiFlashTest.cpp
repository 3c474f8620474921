// The serial flash model against its data sheet, driven pin by pin (not through the tool's
// protocol code): mode-0 edges, the SFDP layout of JESD216, WEL and WIP, page wrap, erase
// sizes and times, 4-byte mode, quad output and the faults it notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "sim/SimSfdpTable.h"
#include "sim/SimSpiFlash.h"

namespace {

// Drives the chip's pins directly; every change of the lines costs 1 us.
struct Pins {
    explicit Pins(SimSpiFlashConfig config = {}, std::vector<uint8_t> memory = {})
        : chip(config, std::move(memory)) {}

    void Set() {
        chip.SetLines(now, lines, faults);
        ++now;
    }
    void Select() {
        lines.cs = false;
        Set();
    }
    void Deselect() {
        lines.sck = false;
        Set();
        lines.cs = true;
        Set();
    }
    // One mode-0 clock: IO0 set while SCK is low, MISO read just before the rising edge.
    int Clock(int bit) {
        lines.sck = false;
        lines.io = static_cast<uint8_t>((lines.io & ~1u) | (bit & 1));
        Set();
        const int miso = (chip.DrivenLines() & 0x02) ? (chip.OutputLevels() >> 1) & 1 : 1;
        lines.sck = true;
        Set();
        return miso;
    }
    uint8_t Byte(uint8_t out) {
        uint8_t in = 0;
        for (int bit = 7; bit >= 0; --bit) in = static_cast<uint8_t>((in << 1) | Clock((out >> bit) & 1));
        return in;
    }
    // One transaction: `out` sent, then `answer` bytes read (IO0 low).
    std::vector<uint8_t> Transact(std::initializer_list<uint8_t> out, size_t answer = 0) {
        Select();
        for (uint8_t b : out) Byte(b);
        std::vector<uint8_t> in;
        for (size_t i = 0; i < answer; ++i) in.push_back(Byte(0));
        Deselect();
        return in;
    }
    uint8_t Status() { return Transact({0x05}, 1)[0]; }
    void Wait() { now += 10'000'000; }  // longer than any operation
    bool Has(SimFaultKind kind) const {
        return std::any_of(faults.begin(), faults.end(), [kind](const SimFault& f) { return f.kind == kind; });
    }

    SimSpiFlash chip;
    std::vector<SimFault> faults;
    uint64_t now = 0;
    SimSpiLines lines{true, false, 0x0D, 0x0D};
};

uint32_t Dword(const std::vector<uint8_t>& t, size_t at) {
    return uint32_t{t[at]} | uint32_t{t[at + 1]} << 8 | uint32_t{t[at + 2]} << 16 | uint32_t{t[at + 3]} << 24;
}

SimSpiFlashConfig Sized(uint32_t bytes) {
    SimSpiFlashConfig config;
    config.sizeBytes = bytes;
    return config;
}

TEST(SimSpiFlash, Mode0OutputChangesOnlyAfterTheFallingEdge) {
    Pins pins;
    pins.Select();
    pins.Byte(0x9F);
    // The command's last bit was taken at the rising edge: nothing driven until SCK falls.
    EXPECT_EQ(pins.chip.DrivenLines(), 0);
    pins.lines.sck = false;
    pins.Set();
    ASSERT_EQ(pins.chip.DrivenLines(), 0x02);
    EXPECT_EQ(pins.chip.OutputLevels(), 0x02);  // bit 7 of 0xEF
    // Bits of 0xEF = 1110 1111: each shown from its falling edge through the rising edge.
    const int bits[] = {1, 1, 1, 0, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i) {
        if (i > 0) {
            pins.lines.sck = false;
            pins.Set();
        }
        EXPECT_EQ((pins.chip.OutputLevels() >> 1) & 1, bits[i]) << "bit " << i << " after the falling edge";
        pins.lines.sck = true;
        pins.Set();
        EXPECT_EQ((pins.chip.OutputLevels() >> 1) & 1, bits[i]) << "bit " << i << " unchanged at the rising edge";
    }
    EXPECT_EQ(pins.Byte(0), 0x40);
    EXPECT_EQ(pins.Byte(0), 0x16);
    pins.Deselect();
    EXPECT_EQ(pins.chip.DrivenLines(), 0) << "CS# high: MISO released";
    EXPECT_TRUE(pins.faults.empty());
}

TEST(SimSpiFlash, SfdpLayoutFollowsJesd216) {
    struct Case {
        uint32_t size;
        int quadEnable;
        uint32_t density;     // DWORD2: bits - 1
        uint32_t addressBits; // DWORD1 bits 18:17
        int headers;
    } cases[] = {
        {4u << 20, 4, 0x01FFFFFF, 0, 1},
        {32u << 20, 2, 0x0FFFFFFF, 1, 2},
    };
    for (const Case& c : cases) {
        SimSpiFlashConfig config = Sized(c.size);
        config.quadEnable = c.quadEnable;
        const std::vector<uint8_t> t = BuildSimSfdpTable(config);
        EXPECT_EQ(std::vector<uint8_t>(t.begin(), t.begin() + 4), (std::vector<uint8_t>{'S', 'F', 'D', 'P'}));
        EXPECT_EQ(t[6] + 1, c.headers);
        // First parameter header: JEDEC basic table, ID 0xFF00, major 1, 16 DWORDs.
        EXPECT_EQ(t[8], 0x00);
        EXPECT_EQ(t[10], 0x01);
        EXPECT_EQ(t[11], 16);
        EXPECT_EQ(t[15], 0xFF);
        const uint32_t p = uint32_t{t[12]} | uint32_t{t[13]} << 8 | uint32_t{t[14]} << 16;
        const uint32_t d1 = Dword(t, p);
        EXPECT_EQ((d1 >> 8) & 0xFF, 0x20u) << "4 KiB erase opcode";
        EXPECT_EQ(d1 & 3, 1u) << "4 KiB erase offered";
        EXPECT_EQ((d1 >> 17) & 3, c.addressBits);
        EXPECT_EQ((d1 >> 22) & 1, 1u) << "1-1-4 read";
        EXPECT_EQ(Dword(t, p + 4), c.density);
        EXPECT_EQ(Dword(t, p + 8) >> 24, 0x6Bu);
        EXPECT_EQ((Dword(t, p + 8) >> 16) & 0x1F, 8u) << "8 dummy clocks";
        EXPECT_EQ(Dword(t, p + 28), 0x520F200Cu) << "erase types 1, 2: 2^12 0x20, 2^15 0x52";
        EXPECT_EQ(Dword(t, p + 32) & 0xFFFF, 0xD810u) << "erase type 3: 2^16 0xD8";
        EXPECT_EQ((Dword(t, p + 40) >> 4) & 0xF, 8u) << "page 2^8 bytes";
        EXPECT_EQ((Dword(t, p + 56) >> 20) & 7, static_cast<uint32_t>(c.quadEnable));
        // Erase type 1's typical time (DWORD10): 45 ms as 3 x 16 ms, at least the typical.
        const uint32_t d10 = Dword(t, p + 36);
        static const int units[] = {1, 16, 128, 1000};
        const int typicalMs = static_cast<int>(((d10 >> 4) & 0x1F) + 1) * units[(d10 >> 9) & 3];
        EXPECT_GE(typicalMs, 45);
        EXPECT_LE(typicalMs, 64);
        if (c.headers == 2) {
            EXPECT_EQ(t[16], 0x84) << "4-byte address instruction table";
            const uint32_t f = uint32_t{t[20]} | uint32_t{t[21]} << 8;
            EXPECT_EQ(Dword(t, f) & 0x41, 0x41u) << "0x13 read and 0x12 program";
            EXPECT_EQ(Dword(t, f + 4) & 0xFF, 0x21u);
            EXPECT_EQ(Dword(t, p + 60) >> 24 & 1, 1u) << "enter 4-byte mode by 0xB7";
        }
    }
    // Read through the pins: 0x5A, 3 address bytes, 8 dummy clocks; past the table all ones.
    Pins pins;
    const std::vector<uint8_t> head = pins.Transact({0x5A, 0, 0, 0, 0x00}, 4);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x53, 0x46, 0x44, 0x50}));
    EXPECT_EQ(pins.Transact({0x5A, 0, 0x10, 0, 0x00}, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
}

TEST(SimSpiFlash, WriteEnableLatchAndBusyRules) {
    SimSpiFlashConfig config;
    config.programTimeUs = 700;
    config.programTimeMaxUs = 700;
    Pins pins(config);
    // Page program without WEL: refused and noted.
    pins.Transact({0x02, 0x00, 0x01, 0x00, 0x12});
    EXPECT_EQ(pins.chip.Memory()[0x100], 0xFF);
    EXPECT_TRUE(pins.Has(SimFaultKind::NoWriteEnable));
    pins.faults.clear();
    EXPECT_EQ(pins.Status(), 0x00);
    pins.Transact({0x06});
    EXPECT_EQ(pins.Status(), 0x02) << "WEL";
    pins.Transact({0x04});
    EXPECT_EQ(pins.Status(), 0x00) << "write disable clears WEL";
    pins.Transact({0x06});
    pins.Transact({0x02, 0x00, 0x01, 0x00, 0x12, 0x34});
    EXPECT_EQ(pins.chip.Memory()[0x100], 0x12);
    EXPECT_EQ(pins.chip.Memory()[0x101], 0x34);
    // Busy for 700 us: WIP and WEL read continuously in one transaction until the end.
    pins.Select();
    pins.Byte(0x05);
    std::vector<uint8_t> seen;
    for (int i = 0; i < 100; ++i) seen.push_back(pins.Byte(0));
    pins.Deselect();
    EXPECT_EQ(seen.front(), 0x03);
    EXPECT_EQ(seen.back(), 0x00) << "WIP and WEL clear when the program ends";
    const auto done = std::find(seen.begin(), seen.end(), 0x00);
    EXPECT_TRUE(std::all_of(seen.begin(), done, [](uint8_t s) { return s == 0x03; }));
    // 100 status bytes of 16 changes each: the program ended after ~700 us.
    EXPECT_NEAR(static_cast<double>(done - seen.begin()) * 16, 700, 40);
    // A command while busy is ignored and noted; the status read answers.
    pins.Transact({0x06});
    pins.Transact({0x20, 0, 0, 0});
    pins.Transact({0x9F}, 3);
    EXPECT_TRUE(pins.Has(SimFaultKind::CommandWhileBusy));
    EXPECT_EQ(pins.Status() & 0x01, 1);
    EXPECT_TRUE(pins.faults.size() == 1);
}

TEST(SimSpiFlash, PageProgramWrapsInsideItsPageAndOnlyClearsBits) {
    std::vector<uint8_t> memory(4u << 20, 0xFF);
    memory[0x205] = 0x0F;
    Pins pins(SimSpiFlashConfig{}, memory);
    pins.Transact({0x06});
    // 32 bytes from 0x1F0: 16 reach the page's end, the next 16 land at its start 0x100.
    pins.Select();
    for (uint8_t b : {0x02, 0x00, 0x01, 0xF0}) pins.Byte(b);
    for (int i = 0; i < 32; ++i) pins.Byte(static_cast<uint8_t>(i));
    pins.Deselect();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pins.chip.Memory()[0x1F0 + i], i);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pins.chip.Memory()[0x100 + i], 16 + i);
    EXPECT_EQ(pins.chip.Memory()[0x200], 0xFF) << "the next page untouched";
    EXPECT_EQ(pins.chip.Memory()[0x1EF], 0xFF);
    pins.Wait();
    // More than a page: the last 256 bytes win. And 0 -> 1 is noted; the cell keeps its 0 bits.
    pins.Transact({0x06});
    pins.Select();
    for (uint8_t b : {0x02, 0x00, 0x02, 0x00}) pins.Byte(b);
    for (int i = 0; i < 256 + 8; ++i) pins.Byte(i < 256 ? 0x00 : 0xF5);
    pins.Deselect();
    EXPECT_EQ(pins.chip.Memory()[0x200], 0xF5);
    EXPECT_EQ(pins.chip.Memory()[0x205], 0x05) << "0x0F & 0xF5";
    EXPECT_EQ(pins.chip.Memory()[0x208], 0x00);
    EXPECT_TRUE(pins.Has(SimFaultKind::ProgramZeroToOne));
}

TEST(SimSpiFlash, EraseSizesAlignmentAndTimes) {
    struct Case {
        uint8_t opcode;
        uint32_t address;
        uint32_t first, bytes;
        uint64_t minUs, maxUs;
    } cases[] = {
        {0x20, 0x12345, 0x12000, 0x1000, 45'000, 400'000},
        {0x52, 0x12345, 0x10000, 0x8000, 100'000, 1'333'334},
        {0xD8, 0x12345, 0x10000, 0x10000, 150'000, 2'000'000},
        {0xC7, 0, 0, 4u << 20, 64 * 150'000ull, 64 * 2'000'000ull},
    };
    for (const Case& c : cases) {
        Pins pins(SimSpiFlashConfig{}, std::vector<uint8_t>(4u << 20, 0x00));
        pins.Transact({0x06});
        if (c.opcode == 0xC7)
            pins.Transact({c.opcode});
        else
            pins.Transact({c.opcode, static_cast<uint8_t>(c.address >> 16), static_cast<uint8_t>(c.address >> 8),
                           static_cast<uint8_t>(c.address)});
        const std::vector<uint8_t>& m = pins.chip.Memory();
        EXPECT_TRUE(std::all_of(m.begin() + c.first, m.begin() + c.first + c.bytes, [](uint8_t b) { return b == 0xFF; }))
            << std::hex << int(c.opcode);
        if (c.first > 0) {
            EXPECT_EQ(m[c.first - 1], 0x00);
        }
        if (c.first + c.bytes < m.size()) {
            EXPECT_EQ(m[c.first + c.bytes], 0x00);
        }
        // Busy for at least 80 % of the typical time, at most the worst case.
        const uint64_t start = pins.now - 1;  // CS# rose at the last change
        EXPECT_TRUE(pins.chip.Busy(start + c.minUs * 8 / 10 - 1)) << std::hex << int(c.opcode);
        EXPECT_FALSE(pins.chip.Busy(start + c.maxUs + 10));
        EXPECT_TRUE(pins.faults.empty());
    }
    // The times spread, seeded: two seeds give other times, one seed the same.
    auto eraseTime = [](uint32_t seed, uint32_t address) {
        SimSpiFlashConfig config;
        config.seed = seed;
        return config.Spread(45'000, 400'000, address, 0);
    };
    EXPECT_EQ(eraseTime(1, 0x1000), eraseTime(1, 0x1000));
    std::vector<uint64_t> times;
    for (uint32_t a = 0; a < 1024; ++a) times.push_back(eraseTime(7, a * 0x1000));
    std::sort(times.begin(), times.end());
    EXPECT_GE(times.front(), 36'000u) << "80 % of the typical";
    EXPECT_LT(times[times.size() / 2], 54'000u) << "most within 20 % of the typical";
    EXPECT_GT(times.back(), 100'000u) << "some near the worst case";
    EXPECT_LE(times.back(), 400'000u);
}

TEST(SimSpiFlash, CsRisingMidByteCancelsTheCommand) {
    Pins pins;
    pins.Select();
    for (int bit = 7; bit >= 1; --bit) pins.Clock((0x06 >> bit) & 1);  // 7 bits of write enable
    pins.Deselect();
    EXPECT_TRUE(pins.Has(SimFaultKind::SelectMidByte));
    EXPECT_EQ(pins.Status(), 0x00) << "WEL not set";
}

TEST(SimSpiFlash, DataChangingWithTheRisingEdgeIsNoted) {
    Pins pins;
    pins.Select();
    pins.lines.sck = false;
    pins.Set();
    pins.lines.sck = true;
    pins.lines.io ^= 1;  // IO0 changes in the same instant as SCK rises
    pins.Set();
    EXPECT_TRUE(pins.Has(SimFaultKind::NoSetupTime));
}

TEST(SimSpiFlash, FourByteModeAboveSixteenMiB) {
    std::vector<uint8_t> memory(32u << 20, 0xFF);
    memory[0x0123456] = 0x11;
    memory[0x1123456] = 0x22;
    Pins pins(Sized(32u << 20), memory);
    // 3-byte addresses reach the lowest 16 MiB.
    EXPECT_EQ(pins.Transact({0x03, 0x12, 0x34, 0x56}, 1)[0], 0x11);
    EXPECT_EQ(pins.Transact({0x13, 0x01, 0x12, 0x34, 0x56}, 1)[0], 0x22) << "4-byte read opcode";
    pins.Transact({0xB7});
    EXPECT_TRUE(pins.chip.FourByteMode());
    EXPECT_EQ(pins.Transact({0x03, 0x01, 0x12, 0x34, 0x56}, 1)[0], 0x22) << "0x03 takes 4 address bytes";
    pins.Transact({0x06});
    pins.Transact({0x02, 0x01, 0xFF, 0xFF, 0x00, 0x5A});
    EXPECT_EQ(pins.chip.Memory()[0x1FFFF00], 0x5A);
    pins.Wait();
    pins.Transact({0xE9});
    EXPECT_FALSE(pins.chip.FourByteMode());
    // A soft reset also leaves 4-byte mode; 0x99 without 0x66 does nothing.
    pins.Transact({0xB7});
    pins.Transact({0x99});
    EXPECT_TRUE(pins.chip.FourByteMode());
    pins.Transact({0x66});
    pins.Transact({0x99});
    EXPECT_FALSE(pins.chip.FourByteMode());
    // A 16 MiB chip has no 4-byte mode.
    Pins small(Sized(16u << 20));
    small.Transact({0xB7});
    EXPECT_FALSE(small.chip.FourByteMode());
    EXPECT_TRUE(pins.faults.empty());
}

TEST(SimSpiFlash, QuadOutputNeedsQeAndDrivesFourLines) {
    std::vector<uint8_t> memory(4u << 20, 0xFF);
    memory[0x1000] = 0xA5;
    memory[0x1001] = 0x3C;
    Pins pins(SimSpiFlashConfig{}, memory);
    auto quadRead = [&pins](bool releaseIo0) {
        pins.Select();
        for (uint8_t b : {0x6B, 0x00, 0x10, 0x00}) pins.Byte(b);
        if (releaseIo0) pins.lines.driven = 0;
        for (int i = 0; i < 8; ++i) pins.Clock(0);  // dummy clocks
        std::vector<uint8_t> nibbles;
        for (int i = 0; i < 4; ++i) {
            pins.lines.sck = false;
            pins.Set();
            nibbles.push_back(static_cast<uint8_t>(pins.chip.DrivenLines() == 0x0F ? pins.chip.OutputLevels() : 0xFF));
            pins.lines.sck = true;
            pins.Set();
        }
        pins.Deselect();
        pins.lines.driven = 0x0D;
        return nibbles;
    };
    EXPECT_EQ(quadRead(true), (std::vector<uint8_t>(4, 0xFF))) << "QE clear: 0x6B ignored";
    // QE (SR2 bit 1) by a two-byte status write.
    pins.Transact({0x06});
    pins.Transact({0x01, 0x00, 0x02});
    pins.Wait();
    EXPECT_EQ(pins.Transact({0x35}, 1)[0], 0x02);
    EXPECT_EQ(quadRead(true), (std::vector<uint8_t>{0xA, 0x5, 0x3, 0xC}));
    EXPECT_TRUE(pins.faults.empty());
    // The master still driving IO0 when the chip starts: contention.
    quadRead(false);
    EXPECT_TRUE(pins.Has(SimFaultKind::Contention));
}

TEST(SimSpiFlash, QuadEnableMethods) {
    struct Case {
        int method;
        std::vector<uint8_t> write;  // after write enable
        uint8_t readOpcode, mask;
    } cases[] = {
        {1, {0x01, 0x00, 0x02}, 0x35, 0x02},
        {2, {0x01, 0x40}, 0x05, 0x40},
        {3, {0x3E, 0x80}, 0x3F, 0x80},
        {5, {0x01, 0x00, 0x02}, 0x35, 0x02},
        {6, {0x31, 0x02}, 0x35, 0x02},
    };
    for (const Case& c : cases) {
        SimSpiFlashConfig config;
        config.quadEnable = c.method;
        Pins pins(config);
        EXPECT_FALSE(pins.chip.QuadEnabled());
        pins.Transact({0x06});
        pins.Select();
        for (uint8_t b : c.write) pins.Byte(b);
        pins.Deselect();
        pins.Wait();
        EXPECT_TRUE(pins.chip.QuadEnabled()) << "method " << c.method;
        EXPECT_EQ(pins.Transact({c.readOpcode}, 1)[0] & c.mask, c.mask) << "method " << c.method;
    }
    // Method 1: a one-byte status write clears SR2 (and QE with it); method 4 keeps it.
    for (int method : {1, 4}) {
        SimSpiFlashConfig config;
        config.quadEnable = method;
        config.status2 = 0x02;
        Pins pins(config);
        pins.Transact({0x06});
        pins.Transact({0x01, 0x00});
        pins.Wait();
        EXPECT_EQ(pins.chip.QuadEnabled(), method == 4) << "method " << method;
    }
}

TEST(SimSpiFlash, DeepPowerDownAndHold) {
    SimSpiFlashConfig config;
    config.poweredDown = true;
    Pins pins(config);
    EXPECT_EQ(pins.Transact({0x9F}, 3), (std::vector<uint8_t>(3, 0xFF))) << "asleep: no answer";
    pins.Transact({0xAB});
    EXPECT_EQ(pins.Transact({0x9F}, 3), (std::vector<uint8_t>{0xEF, 0x40, 0x16}));
    // HOLD# low (QE clear) pauses the chip: clocks ignored, MISO released.
    pins.Select();
    pins.Byte(0x9F);
    pins.lines.io &= static_cast<uint8_t>(~0x08);
    pins.Set();
    EXPECT_EQ(pins.Byte(0), 0xFF);
    pins.lines.io |= 0x08;
    pins.Set();
    EXPECT_EQ(pins.Byte(0), 0xEF) << "the answer resumes where it paused";
    pins.Deselect();
}

}  // namespace
