// The SFDP reader on tables written out by hand: a basic table of the first JESD216 revision
// (9 DWORDs, as early quad parts carry it) and tables that contradict themselves or point
// outside the SFDP space, which must be refused with a reason and never read out of bounds.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "flash/SpiSfdp.h"
#include "sim/SimSfdpTable.h"

namespace {

// An SFDP space of 256 bytes, all ones where nothing is written; reads past it answer all ones.
struct Space {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(256, 0xFF);
    uint64_t readBytes = 0;

    void Put(uint32_t at, std::initializer_list<uint8_t> values) {
        for (uint8_t v : values) bytes[at++] = v;
    }
    void PutDword(uint32_t at, uint32_t value) {
        Put(at, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                 static_cast<uint8_t>(value >> 24)});
    }
    SfdpReader Reader() {
        return [this](uint32_t address, std::span<uint8_t> out) {
            readBytes += out.size();
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = address + i < bytes.size() ? bytes[address + i] : 0xFF;
            return true;
        };
    }
};

// Header, one parameter header (basic table, revision 1.0, 9 DWORDs at 0x30) and the table
// a 4 MiB quad part of that revision gives (DWORD1 0xFFF920E5: 4 KiB erase 0x20, 3-byte
// addresses, 1-1-2, 1-2-2, 1-4-4 and 1-1-4 reads; DWORD3 0x6B08EB44: 1-1-4 read 0x6B with 8
// dummy clocks; DWORD8 0x520F200C, DWORD9 0xFF00D810: 4 KiB 0x20, 32 KiB 0x52, 64 KiB 0xD8).
Space FirstRevisionQuadPart() {
    Space s;
    s.Put(0, {'S', 'F', 'D', 'P', 0x00, 0x01, 0x00, 0xFF});
    s.Put(8, {0x00, 0x00, 0x01, 0x09, 0x30, 0x00, 0x00, 0xFF});
    const uint32_t table[9] = {0xFFF920E5, 0x01FFFFFF, 0x6B08EB44, 0xBB423B08, 0xFFFFFFFE,
                               0xFF00FFFF, 0xEB40FFFF, 0x520F200C, 0xFF00D810};
    for (int i = 0; i < 9; ++i) s.PutDword(0x30 + 4 * static_cast<uint32_t>(i), table[i]);
    return s;
}

TEST(SpiSfdp, FirstRevisionBasicTable) {
    Space s = FirstRevisionQuadPart();
    SpiNorParameters p;
    std::string reason;
    ASSERT_EQ(ParseSfdp(s.Reader(), p, reason), 0) << reason;
    EXPECT_EQ(p.sizeBytes, 4u << 20);
    EXPECT_EQ(p.addressMode, SpiAddressMode::ThreeByte);
    EXPECT_TRUE(p.quadRead);
    EXPECT_EQ(p.quadOpcode, 0x6B);
    EXPECT_EQ(p.quadDummyClocks, 8);
    EXPECT_EQ(p.quadEnable, -1) << "9 DWORDs: no quad-enable method given";
    ASSERT_EQ(p.erases.size(), 3u);
    EXPECT_EQ(p.erases[0].bytes, 4096u);
    EXPECT_EQ(p.erases[1].opcode, 0x52);
    EXPECT_EQ(p.erases[2].bytes, 65536u);
    EXPECT_EQ(p.erases[2].opcode, 0xD8);
    EXPECT_EQ(p.erases[0].typicalMs, 0) << "no times in 9 DWORDs";
    EXPECT_EQ(p.pageBytes, 256u) << "the default";
}

TEST(SpiSfdp, BrokenTablesAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(Space&);
        const char* reasonPart;
    } cases[] = {
        {"no signature", [](Space& s) { s.Put(0, {0xFF, 0xFF, 0xFF, 0xFF}); }, "signature reads FF FF FF FF"},
        {"no basic table", [](Space& s) { s.Put(8, {0x81}); }, "no JEDEC basic"},
        {"unknown major revision", [](Space& s) { s.Put(10, {0x02}); }, "no JEDEC basic"},
        {"too short", [](Space& s) { s.Put(11, {0x04}); }, "4 DWORDs, fewer than 9"},
        {"past the space", [](Space& s) { s.Put(12, {0xFC, 0xFF, 0xFF}); }, "past the SFDP space"},
        {"reserved address bytes", [](Space& s) { s.PutDword(0x30, 0xFFFF20E5); }, "reserved number of address bytes"},
        {"density zero", [](Space& s) { s.PutDword(0x34, 0x00000000); }, "density"},
        {"density 2^40 bits", [](Space& s) { s.PutDword(0x34, 0x80000028); }, "density"},
        {"big chip, 3-byte addresses", [](Space& s) { s.PutDword(0x34, 0x0FFFFFFF); }, "3-byte addresses only"},
        {"erase larger than the chip", [](Space& s) { s.PutDword(0x50, 0xFF00D817); }, "erase type 3 a size of 2^23"},
        {"no erase type", [](Space& s) {
             s.PutDword(0x4C, 0);
             s.PutDword(0x50, 0);
         }, "no erase type"},
    };
    for (const Case& c : cases) {
        Space s = FirstRevisionQuadPart();
        c.spoil(s);
        SpiNorParameters p;
        std::string reason;
        EXPECT_EQ(ParseSfdp(s.Reader(), p, reason), 1) << c.what;
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.what << ": " << reason;
    }
    // 256 parameter headers and a 255-DWORD table: what is read stays bounded.
    Space s = FirstRevisionQuadPart();
    s.Put(6, {0xFF});
    s.Put(11, {0xFF});
    SpiNorParameters p;
    std::string reason;
    EXPECT_EQ(ParseSfdp(s.Reader(), p, reason), 0) << reason;
    EXPECT_LE(s.readBytes, 8u + 256 * 8 + 20 * 4);
}

TEST(SpiSfdp, AnyAnswerIsReadWithinBoundsAndGivesUsableParametersOrAReason) {
    SimSpiFlashConfig big;
    big.sizeBytes = 32u << 20;
    std::vector<std::vector<uint8_t>> bases = {FirstRevisionQuadPart().bytes, BuildSimSfdpTable(SimSpiFlashConfig{}),
                                               BuildSimSfdpTable(big)};
    std::mt19937 random(11);
    for (const std::vector<uint8_t>& base : bases) {
        for (int round = 0; round < 2000; ++round) {
            Space s;
            s.bytes = base;
            const int flips = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < flips; ++i) s.bytes[random() % s.bytes.size()] = static_cast<uint8_t>(random());
            SpiNorParameters p;
            std::string reason;
            const int result = ParseSfdp(s.Reader(), p, reason);
            ASSERT_LE(s.readBytes, 8u + 256 * 8 + 20 * 4 + 2 * 4);
            if (result != 0) {
                ASSERT_FALSE(reason.empty());
                continue;
            }
            ASSERT_GE(p.sizeBytes, 256u);
            ASSERT_LE(p.sizeBytes, uint64_t{1} << 31);
            ASSERT_FALSE(p.erases.empty());
            for (const SpiEraseType& e : p.erases) ASSERT_LE(e.bytes, p.sizeBytes);
            ASSERT_GE(p.pageBytes, 1u);
        }
    }
}

}  // namespace
