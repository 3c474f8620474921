// What the identify command learns from a serial flash: the wiring check on broken lines, the
// facts and the [Flash] section, which set up a fresh rig that then programs the chip.
#include <gtest/gtest.h>

#include "ModelSpiMaster.h"
#include "flash/SpiFlashSection.h"
#include "flash/SpiWiringCheck.h"

namespace {

// Breaks the simulated wiring one line at a time and looks for the matching finding, then compares
// the text printed for a healthy chip with what is expected. In both tests ModelSpiMaster turns
// the calls of SpiNorFlash into pin changes on the simulated chip, and WakeAndReset comes before
// the first question. The second test reads the parameters from the chip itself and formats them
// twice, with and without WP and HOLD.
TEST(SpiWiringCheck, OneFindingPerBrokenLine) {
    // The ModelWiring values are positional: openSck, openMosi, openCs, openMiso, misoStuck,
    // quadWired, sckStuck. So {false, false, false, true} opens MISO, and a field added in the
    // middle would shift the cases.
    struct Case {
        const char* what;
        ModelWiring wiring;
        const char* finding;  // nullptr: none
    } cases[] = {
        {"good", {}, nullptr},
        {"MISO open", {false, false, false, true}, "no answer on MISO"},
        {"SCK open", {true}, "no answer on MISO"},
        {"CS open", {false, false, true}, "SCK, MOSI or CS does not reach the chip"},
        {"MOSI open", {false, true}, "SCK, MOSI or CS does not reach the chip"},
        {"MISO stuck low", {false, false, false, false, 0}, "MISO reads low while the chip is deselected"},
        {"MISO stuck high", {false, false, false, false, 1}, "MISO is floating or stuck high"},
        {"SCK stuck low", {false, false, false, false, -1, true, 0}, "SCK does not follow its drive: it stays low"},
    };
    for (const Case& c : cases) {
        SimSpiFlash chip(SimSpiFlashConfig{}, {});
        ModelSpiMaster master(chip, c.wiring);
        SpiNorFlash flash(master);
        flash.WakeAndReset();
        std::array<uint8_t, 3> id{};
        const std::vector<std::string> findings = CheckSpiWiring(master, flash, id);
        if (c.finding == nullptr) {
            EXPECT_TRUE(findings.empty()) << c.what << ": " << (findings.empty() ? "" : findings[0]);
            EXPECT_EQ(id, (std::array<uint8_t, 3>{0xEF, 0x40, 0x16}));
            continue;
        }
        // One matching finding is enough; further findings for the same broken line do not fail
        // the case.
        bool found = false;
        for (const std::string& f : findings) found = found || f.find(c.finding) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": " << (findings.empty() ? "no finding" : findings[0]);
    }
}

TEST(SpiFlashSection, FactsAndASectionForTheChip) {
    SimSpiFlashConfig config;
    config.sizeBytes = 32u << 20;
    // 0x19 is 25, and 1 << 25 is 33554432 bytes, so the ID's capacity byte agrees with the 32 MiB
    // set above.
    config.jedecId[2] = 0x19;
    SimSpiFlash chip(config, {});
    ModelSpiMaster master(chip);
    SpiNorFlash flash(master);
    flash.WakeAndReset();
    SpiNorParameters p;
    std::string reason;
    ASSERT_EQ(flash.ReadParameters(p, reason), 0) << reason;
    std::array<uint8_t, 3> id{};
    ASSERT_TRUE(flash.ReadJedecId(id));
    const std::string facts = FormatSpiIdentity(id, p);
    EXPECT_NE(facts.find("JEDEC ID: manufacturer 0xEF, memory type 0x40, capacity 0x19\n"), std::string::npos) << facts;
    EXPECT_NE(facts.find("SFDP: 32 MiB (33554432 bytes), page 256 bytes, 3- or 4-byte addresses\n"), std::string::npos)
        << facts;
    EXPECT_NE(facts.find("erase: 4 KiB 0x20/0x21 ("), std::string::npos) << facts;
    EXPECT_NE(facts.find("quad output read (1-1-4): 0x6B, 8 dummy clocks, quad enable SR2 bit 1"), std::string::npos)
        << facts;
    EXPECT_NE(facts.find("above 16 MiB: 4-byte opcodes\n"), std::string::npos) << facts;
    SpiPinNames pins{"P1", "P2", "P3", "P4", "P5", "P6"};
    // Block is the erase size in hex and a decimal count: 0x1000 * 8192 = 33554432, the whole
    // chip.
    EXPECT_EQ(FormatSpiFlashSection(p, pins),
              "; for this chip on the FCD file's wiring\n[Flash]\nType=spi\nSCK=P1\nMOSI=P2\nMISO=P3\nCS=P4\nWP=P5\n"
              "HOLD=P6\nBlock=1000,8192\nQuad=1\n");
    // Without names for WP and HOLD their lines go, and Quad=1 with them, although the chip's
    // parameters are the same.
    pins.wp.clear();
    pins.hold.clear();
    EXPECT_EQ(FormatSpiFlashSection(p, pins),
              "; for this chip on the FCD file's wiring\n[Flash]\nType=spi\nSCK=P1\nMOSI=P2\nMISO=P3\nCS=P4\n"
              "Block=1000,8192\n");
}

}  // namespace
