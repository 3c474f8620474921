// The serial NOR protocol against the simulated chip, through a master that drives the chip's
// pins as a boundary-scan master does. Proof of a write or erase is the chip's memory compared
// with the input, and its status and modes as the data sheet says they must be left.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "ModelSpiMaster.h"
#include "flash/SpiErasePlan.h"
#include "flash/SpiNorFlash.h"

namespace {

// Runs SpiNorFlash and the erase planner against a simulated chip and compares the chip's memory,
// status and fault log with what is expected. Rig ties the parts together: calls go from flash
// through master to the pins of chip, and simulated time moves on as master scans or pauses. Start
// fills the parameters that EraseAndProgram plans with, so it has to run first; Finish comes
// before the checks that the chip's modes are back as found. Pattern yields the same bytes for the
// same seed, so a failure can be repeated.
std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> data(bytes);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    return data;
}

struct Rig {
    explicit Rig(SimSpiFlashConfig config = {}, std::vector<uint8_t> memory = {}, ModelWiring wiring = {}, int ahead = 1)
        : chip(config, std::move(memory)), master(chip, wiring, ahead), flash(master) {}

    // Wake-up, SFDP and Begin, as a command starts.
    void Start(bool quad = false) {
        // The reset comes first because the chip may be asleep or busy, and Begin needs the
        // parameters that ReadParameters has stored in chip_.
        flash.WakeAndReset();
        std::string reason;
        // A failed ASSERT returns from this helper alone, so the calling test runs on and may
        // report further failures that stem from this one.
        ASSERT_EQ(flash.ReadParameters(chip_, reason), 0) << reason;
        ASSERT_EQ(flash.Begin(chip_, quad, reason), 0) << reason;
    }
    void Finish() {
        std::string reason;
        ASSERT_EQ(flash.End(reason), 0) << reason;
    }
    // Erases [begin, end) as planned, then programs `data` at `address`.
    void EraseAndProgram(uint32_t begin, uint32_t end, uint32_t address, const std::vector<uint8_t>& data) {
        // The planner accepts whole erase sectors, so begin and end must lie on sector borders,
        // while address and the length of data are free.
        std::vector<SpiEraseStep> steps;
        std::string reason;
        ASSERT_EQ(PlanSpiErase(chip_, begin, end, steps, reason), 0) << reason;
        ASSERT_EQ(flash.Erase(steps, nullptr, reason), 0) << reason;
        ASSERT_EQ(flash.Program(address, data, nullptr, reason), 0) << reason;
    }
    std::string Faults() const {
        std::string text;
        for (const SimFault& f : master.faults)
            text += std::string(SimFaultName(f.kind)) + " at 0x" + std::to_string(f.address) + "; ";
        return text;
    }

    // The order of these members matters: master keeps a reference to chip and drives its pins in
    // its constructor, and flash is built on master. Members are constructed in the order
    // declared, so chip has to stay first.
    SimSpiFlash chip;
    ModelSpiMaster master;
    SpiNorFlash flash;
    SpiNorParameters chip_;
};

TEST(SpiNorFlash, ParametersFromTheChipsSfdpTable) {
    struct Case {
        uint32_t size;
        bool fourByteOpcodes;
        int quadEnable;
    } cases[] = {{4u << 20, true, 4}, {32u << 20, true, 6}, {32u << 20, false, 2}, {64u << 10, true, 0}};
    for (const Case& c : cases) {
        SimSpiFlashConfig config;
        config.sizeBytes = c.size;
        config.fourByteOpcodes = c.fourByteOpcodes;
        config.quadEnable = c.quadEnable;
        Rig rig(config);
        rig.flash.WakeAndReset();
        SpiNorParameters p;
        std::string reason;
        ASSERT_EQ(rig.flash.ReadParameters(p, reason), 0) << reason;
        EXPECT_EQ(p.sizeBytes, c.size);
        EXPECT_EQ(p.pageBytes, 256u);
        ASSERT_EQ(p.erases.size(), 3u);
        EXPECT_EQ(p.erases[0].bytes, 4096u);
        EXPECT_EQ(p.erases[0].opcode, 0x20);
        EXPECT_EQ(p.erases[2].bytes, 65536u);
        EXPECT_EQ(p.erases[2].opcode, 0xD8);
        // The chip's erase times lie within what the table gives.
        EXPECT_GE(p.erases[0].typicalMs, 45);
        EXPECT_GE(p.erases[0].maxMs, 400);
        EXPECT_GE(p.erases[2].maxMs, 2000);
        EXPECT_GE(p.programMaxUs, 3000);
        EXPECT_TRUE(p.quadRead);
        EXPECT_EQ(p.quadOpcode, 0x6B);
        EXPECT_EQ(p.quadDummyClocks, 8);
        EXPECT_EQ(p.quadEnable, c.quadEnable);
        // Three address bytes reach 1 << 24 bytes, which is 16 MiB, so a chip of exactly that size
        // would still count as small.
        const bool large = c.size > (16u << 20);
        EXPECT_EQ(p.addressMode, large ? SpiAddressMode::ThreeOrFour : SpiAddressMode::ThreeByte);
        EXPECT_EQ(p.read4 && p.program4, large && c.fourByteOpcodes);
        // An opcode4 of 0 means that the chip has no 4-byte form of this erase.
        EXPECT_EQ(p.erases[0].opcode4, large && c.fourByteOpcodes ? 0x21 : 0);
        // Every large chip reports the mode switch, even one with 4-byte opcodes; which of the two
        // is used is decided later, in Begin.
        EXPECT_EQ(p.enterB7, large);
        EXPECT_TRUE(rig.master.faults.empty()) << rig.Faults();
    }
}

TEST(SpiNorFlash, WriteReadAndEraseLandInTheChip) {
    // The chip starts full of data rather than erased, so an erase or write outside the range
    // would show. Rig gets a copy, which leaves this one as the reference.
    std::vector<uint8_t> before = Pattern(4u << 20, 1);
    Rig rig({}, before);
    rig.Start();
    // An unaligned range over several pages, with pages of all ones inside it.
    std::vector<uint8_t> data = Pattern(0x3000 - 0x123, 2);
    // These bytes land at 0x11623 up to 0x11923, which covers the pages at 0x11700 and 0x11800
    // whole. The pages at either end also hold other data and must still be sent.
    std::fill(data.begin() + 0x500, data.begin() + 0x800, 0xFF);
    // The data starts 0x123 bytes into the erased range and ends at 0x11123 + 0x2EDD = 0x14000,
    // exactly on its end.
    const uint32_t at = 0x11123;
    rig.EraseAndProgram(0x11000, 0x14000, at, data);
    const std::vector<uint8_t>& m = rig.chip.Memory();
    EXPECT_TRUE(std::equal(data.begin(), data.end(), m.begin() + at)) << "the chip holds the data";
    EXPECT_TRUE(std::all_of(m.begin() + 0x11000, m.begin() + at, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(m.begin() + at + data.size(), m.begin() + 0x14000, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(m.begin(), m.begin() + 0x11000, before.begin())) << "below the range untouched";
    EXPECT_TRUE(std::equal(m.begin() + 0x14000, m.end(), before.begin() + 0x14000)) << "above the range untouched";
    // 0x2EDD bytes from 0x123 in the page touch 48 pages; the pages all ones are not sent.
    const uint64_t pages = rig.chip.PagesProgrammed();
    EXPECT_LT(pages, 48u);
    // The data lies in the pages 0x11100 to 0x13F00, 47 of them; less the two that are all ones,
    // 45 remain.
    EXPECT_GE(pages, 45u);
    // Read back a range across the chunk size; the chip's memory is the reference.
    std::vector<uint8_t> back(3 * SpiNorFlash::kReadChunk + 17);
    std::string reason;
    // The read starts 16 bytes below the erased range, so it takes in old data, erased bytes and
    // new data.
    ASSERT_EQ(rig.flash.Read(0x10FF0, back, nullptr, reason), 0) << reason;
    EXPECT_TRUE(std::equal(back.begin(), back.end(), m.begin() + 0x10FF0));
    // Verify and blank check find the first byte that differs from the chip's memory.
    std::vector<uint8_t> expected(m.begin() + 0x10000, m.begin() + 0x15000);
    // One flipped bit at offset 0x3456 has to be found at 0x10000 + 0x3456 = 0x13456: the result
    // is a chip address, not an offset into expected. A difference is no error to Verify, which
    // still returns 0 and reports it through found, with -1 for none.
    expected[0x3456] ^= 0x10;
    int64_t found = 0;
    ASSERT_EQ(rig.flash.Verify(0x10000, expected, found, nullptr, reason), 0) << reason;
    EXPECT_EQ(found, 0x13456);
    expected[0x3456] ^= 0x10;
    ASSERT_EQ(rig.flash.Verify(0x10000, expected, found, nullptr, reason), 0) << reason;
    EXPECT_EQ(found, -1);
    ASSERT_EQ(rig.flash.BlankCheck(0x11000, 0x3000, found, nullptr, reason), 0) << reason;
    EXPECT_EQ(found, at) << "the first programmed byte";
    // The length ends the check just before the first programmed byte, so the 0x123 erased bytes
    // in front of it are blank.
    ASSERT_EQ(rig.flash.BlankCheck(0x11000, at - 0x11000, found, nullptr, reason), 0) << reason;
    EXPECT_EQ(found, -1);
    rig.Finish();
    EXPECT_EQ(rig.chip.Status1(rig.master.nowUs), 0x00) << "WIP and WEL clear at the end";
    EXPECT_TRUE(rig.master.faults.empty()) << rig.Faults();
}

TEST(SpiNorFlash, AnsweredAheadOnAQueuingCable) {
    // Four status questions in flight: the result is the same, the answers after the chip is
    // done are only reads.
    Rig rig({}, {}, {}, 4);
    // The 4 given to Rig is what the master's AskAhead returns to SpiNorFlash.
    rig.Start();
    const std::vector<uint8_t> data = Pattern(1024, 3);
    rig.EraseAndProgram(0, 0x1000, 0, data);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), rig.chip.Memory().begin()));
    EXPECT_TRUE(rig.master.faults.empty()) << rig.Faults();
}

TEST(SpiNorFlash, FourByteAddressesAboveSixteenMiB) {
    for (bool opcodes : {true, false}) {
        SimSpiFlashConfig config;
        config.sizeBytes = 32u << 20;
        config.fourByteOpcodes = opcodes;
        Rig rig(config);
        rig.Start();
        EXPECT_EQ(rig.flash.FourByteMode(), !opcodes);
        EXPECT_EQ(rig.chip.FourByteMode(), !opcodes) << "0xB7 only where the chip lacks 4-byte opcodes";
        // A range across the 16 MiB line.
        const uint32_t at = (16u << 20) - 0x800;
        const std::vector<uint8_t> data = Pattern(0x1000, 4);
        rig.EraseAndProgram(at - 0x800, at + 0x1800, at, data);
        const std::vector<uint8_t>& m = rig.chip.Memory();
        EXPECT_TRUE(std::equal(data.begin(), data.end(), m.begin() + at)) << "opcodes " << opcodes;
        EXPECT_EQ(m[0x7FF800], 0xFF) << "nothing landed 16 MiB lower";
        std::vector<uint8_t> back(data.size());
        std::string reason;
        ASSERT_EQ(rig.flash.Read(at, back, nullptr, reason), 0) << reason;
        EXPECT_EQ(back, data);
        rig.Finish();
        // End has to undo the mode switch, because a chip left in 4-byte mode takes a fourth
        // address byte after commands sent with three.
        EXPECT_FALSE(rig.chip.FourByteMode()) << "back in 3-byte mode";
        EXPECT_TRUE(rig.master.faults.empty()) << rig.Faults();
    }
}

TEST(SpiNorFlash, QuadReadsSetTheQuadEnableBitAndRestoreIt) {
    const struct {
        int method;
        uint8_t status1, status2;  // at power-up
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {4, 0x00, 0x02}};
    const std::vector<uint8_t> image = Pattern(4u << 20, 5);
    for (const auto& c : cases) {
        SimSpiFlashConfig config;
        config.quadEnable = c.method;
        config.status1 = c.status1;
        config.status2 = c.status2;
        Rig rig(config, image);
        rig.Start(true);
        ASSERT_TRUE(rig.flash.QuadInUse()) << "method " << c.method;
        EXPECT_TRUE(rig.chip.QuadEnabled());
        std::vector<uint8_t> back(2 * SpiNorFlash::kReadChunk + 5);
        std::string reason;
        const uint64_t scans = rig.master.scans;
        ASSERT_EQ(rig.flash.Read(0x2001, back, nullptr, reason), 0) << reason;
        EXPECT_TRUE(std::equal(back.begin(), back.end(), image.begin() + 0x2001)) << "method " << c.method;
        // ModelSpiMaster makes two scans a clock, so a quad byte costs 4 scans and a single-line
        // byte 16. The limit is 8 * 55 / 100 = 4.4 scans a byte, which leaves a little room for
        // commands, addresses and dummy clocks.
        EXPECT_LT(rig.master.scans - scans, back.size() * 8 * 55 / 100) << "two clocks a byte";
        rig.Finish();
        EXPECT_EQ(rig.chip.Status2(), c.status2) << "status 2 as found, method " << c.method;
        EXPECT_EQ(rig.chip.Status1(rig.master.nowUs), c.status1) << "method " << c.method;
        EXPECT_TRUE(rig.master.faults.empty()) << rig.Faults();
    }
    // Without WP and HOLD, or without a quad read, single reads.
    ModelWiring noQuad;
    noQuad.quadWired = false;
    Rig rig({}, image, noQuad);
    // Asking for quad is a wish, not a demand: Begin still succeeds and the reads fall back to one
    // line.
    rig.Start(true);
    EXPECT_FALSE(rig.flash.QuadInUse());
    SimSpiFlashConfig single;
    single.quadRead = false;
    Rig other(single, image);
    other.Start(true);
    EXPECT_FALSE(other.flash.QuadInUse());
}

TEST(SpiNorFlash, WakesASleepingChipAndStopsARunningErase) {
    SimSpiFlashConfig config;
    config.poweredDown = true;
    Rig rig(config);
    std::array<uint8_t, 3> id{};
    // The call succeeds although the chip sleeps, since nothing drives MISO and its pull-up reads
    // as ones. A true result therefore does not prove that a chip answered.
    ASSERT_TRUE(rig.flash.ReadJedecId(id));
    EXPECT_EQ(id, (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF})) << "asleep";
    rig.flash.WakeAndReset();
    ASSERT_TRUE(rig.flash.ReadJedecId(id));
    EXPECT_EQ(id, (std::array<uint8_t, 3>{0xEF, 0x40, 0x16}));
    // A chip left erasing (a run cut short) is reset and answers.
    SimSpiFlashConfig failing;
    // The chip erase below covers byte 0, so it does not finish by itself, and only the reset can
    // explain a chip that is no longer busy.
    failing.failEraseByte = 0;
    Rig busy(failing);
    // The frames are sent by hand because flash.Erase would wait for the end. Write enable (0x06)
    // needs a select of its own before the chip erase (0xC7), as a command takes effect when CS
    // rises.
    busy.master.Select();
    busy.master.Send(std::vector<uint8_t>{0x06});
    busy.master.Deselect();
    busy.master.Select();
    busy.master.Send(std::vector<uint8_t>{0xC7});
    busy.master.Deselect();
    ASSERT_TRUE(busy.chip.Busy(busy.master.nowUs));
    busy.flash.WakeAndReset();
    EXPECT_FALSE(busy.chip.Busy(busy.master.nowUs));
}

TEST(SpiNorFlash, FailuresNameTheAddress) {
    struct Case {
        const char* what;
        // -1 means that no byte fails. The failing erase is in the second sector of the range, so
        // the reason must name 0x13000 and not the start; the failing byte 0x12345 is reported by
        // the start of its page, 0x12300.
        int64_t failErase, failProgram;
        ModelWiring wiring;
        const char* reasonPart;
    } cases[] = {
        {"erase never ends", 0x13000, -1, {}, "ms after the sector erase at 0x00013000"},
        {"program never ends", -1, 0x12345, {}, "after the page program at 0x00012300"},
        {"MOSI open", -1, -1, {false, true}, "no answer (its status reads 0xFF) before the sector erase at 0x00012000"},
    };
    for (const Case& c : cases) {
        SimSpiFlashConfig config;
        config.failEraseByte = c.failErase;
        config.failProgramByte = c.failProgram;
        // Long waits cost no real time, as the master's Pause and Idle merely advance nowUs.
        config.sectorEraseTimeMaxMs = 2000;
        Rig rig(config, {}, c.wiring);
        rig.flash.WakeAndReset();
        std::string reason;
        ASSERT_EQ(rig.flash.ReadParameters(rig.chip_, reason), c.wiring.openMosi ? 1 : 0) << reason;
        // With MOSI open the chip hears no command and its table cannot be read. Parameters made
        // by hand let the run get as far as the erase, where the missing answer has to be noticed.
        if (c.wiring.openMosi) rig.chip_ = [] {
            SpiNorParameters p;
            p.sizeBytes = 4u << 20;
            p.erases = {{4096, 0x20, 0, 0, 0}, {65536, 0xD8, 0, 0, 0}};
            return p;
        }();
        ASSERT_EQ(rig.flash.Begin(rig.chip_, false, reason), 0) << reason;
        std::vector<SpiEraseStep> steps;
        ASSERT_EQ(PlanSpiErase(rig.chip_, 0x12000, 0x14000, steps, reason), 0);
        int result = rig.flash.Erase(steps, nullptr, reason);
        // Programming follows only a successful erase, so the second case alone gets here.
        if (result == 0) result = rig.flash.Program(0x12300, Pattern(256, 6), nullptr, reason);
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << c.what << ": " << reason;
    }
}

TEST(SpiNorFlash, ProgressCanStopAnOperation) {
    Rig rig;
    rig.Start();
    int calls = 0;
    // The first call returns true and the second false. Program calls it once a page, after the
    // page is done, hence two of the four pages below are programmed.
    const auto stopAfterTwo = [&calls](uint64_t) { return ++calls < 2; };
    std::string reason;
    // The zeros matter: pages of all ones would be skipped and not counted.
    const std::vector<uint8_t> data(1024, 0x00);
    EXPECT_EQ(rig.flash.Program(0, data, stopAfterTwo, reason), 1);
    EXPECT_EQ(reason, "interrupted");
    EXPECT_EQ(rig.chip.PagesProgrammed(), 2u);
    calls = 0;
    std::vector<uint8_t> back(4 * SpiNorFlash::kReadChunk);
    EXPECT_EQ(rig.flash.Read(0, back, stopAfterTwo, reason), 1);
    EXPECT_TRUE(rig.master.faults.empty()) << rig.Faults();
    // A range past the chip's end is refused before a byte moves.
    const uint64_t scans = rig.master.scans;
    EXPECT_EQ(rig.flash.Read((4u << 20) - 16, back, nullptr, reason), 1);
    EXPECT_EQ(reason, "the range reaches past the chip's end at 0x003FFFFF");
    EXPECT_EQ(rig.flash.Program((4u << 20) - 16, data, nullptr, reason), 1);
    EXPECT_EQ(rig.master.scans, scans);
}

TEST(SpiErasePlan, BlocksWhereWholeBlocksLieInTheRange) {
    SpiNorParameters chip;
    chip.sizeBytes = 1u << 20;
    // The 32 KiB erase is offered but not expected in a plan; the case that ends at 0xFF000 shows
    // this.
    chip.erases = {{4096, 0x20, 0, 0, 0}, {32768, 0x52, 0, 0, 0}, {65536, 0xD8, 0, 0, 0}};
    struct Case {
        uint64_t begin, end;
        std::vector<SpiEraseStep> steps;
    } cases[] = {
        {0x1000, 0x3000, {{0x1000, 0x1000, false}, {0x2000, 0x1000, false}}},
        {0xF000, 0x21000,
         {{0xF000, 0x1000, false}, {0x10000, 0x10000, false}, {0x20000, 0x1000, false}}},
        {0x10000, 0x20000, {{0x10000, 0x10000, false}}},
        {0, 1u << 20, {{0, 1u << 20, true}}},
        {0, (1u << 20) - 0x1000, {}},  // all but the last sector: blocks, then sectors
        {0x5000, 0x5000, {}},
    };
    for (const Case& c : cases) {
        std::vector<SpiEraseStep> steps;
        std::string reason;
        ASSERT_EQ(PlanSpiErase(chip, c.begin, c.end, steps, reason), 0) << reason;
        // The range is 0 to 0xFF000: 15 blocks of 64 KiB up to 0xF0000, then 15 sectors of 4 KiB,
        // the last at 0xFE000. With a 32 KiB step at 0xF0000 there would be 23 steps instead of
        // 30. A chip erase is ruled out because the last sector must be kept.
        if (c.begin == 0 && c.end == (1u << 20) - 0x1000) {
            ASSERT_EQ(steps.size(), 15u + 15u);
            EXPECT_EQ(steps[14].bytes, 0x10000u);
            EXPECT_EQ(steps.back().address, 0xFE000u);
            EXPECT_FALSE(std::any_of(steps.begin(), steps.end(), [](const SpiEraseStep& s) { return s.chip; }));
            continue;
        }
        // The sizes must agree before the loop, which indexes c.steps by the length of steps.
        ASSERT_EQ(steps.size(), c.steps.size()) << std::hex << c.begin;
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].address, c.steps[i].address);
            EXPECT_EQ(steps[i].bytes, c.steps[i].bytes);
            EXPECT_EQ(steps[i].chip, c.steps[i].chip);
        }
    }
    std::vector<SpiEraseStep> steps;
    std::string reason;
    // A start inside a sector is refused rather than rounded down, which would also erase the
    // 0x800 bytes before it.
    EXPECT_EQ(PlanSpiErase(chip, 0x800, 0x1000, steps, reason), 1);
    EXPECT_NE(reason.find("4096-byte sectors"), std::string::npos);
    // A layout larger than the chip: the reason names the chip's end, as a read's does.
    EXPECT_EQ(PlanSpiErase(chip, 0, 2u << 20, steps, reason), 1);
    EXPECT_EQ(reason, "the range reaches past the chip's end at 0x000FFFFF");
}

}  // namespace
