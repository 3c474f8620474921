// The MPSSE cable on the emulated FT2232H: bring-up, clock divisor, batching and the answer
// FIFO, clocks without data, the TRST and SRST lines of every preset, and each way opening or
// running can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MpsseRig.h"
#include "cable/MpsseOpcode.h"

namespace {

// Default rig settings with only the asked-for TCK changed, so a test built on it differs from a
// plain MpsseRig in clock rate alone.
MpsseRigOptions WithFrequency(uint32_t hz) {
    MpsseRigOptions options;
    options.settings.frequencyHz = hz;
    return options;
}

// ---------------------------------------------------------------------------------------------
// Bring-up

TEST(MpsseOpen, BringsTheChipUpAsMpsseAndSetsTheEngine) {
    // The default rig asks for 6 MHz on an emulated FT2232H, which is where the divisor bytes 04
    // 00 below come from: 30 MHz / (4 + 1) = 6 MHz.
    MpsseRig rig;
    ASSERT_EQ(rig.Open(), 0) << rig.reason;
    // The order matters: bit mode 0 resets the pins' mode before mode 2 selects MPSSE, and the
    // purge comes last so that stale bytes cannot be taken for the answer to the sync echo. The
    // recorder lists control calls here; the written bytes are checked apart.
    EXPECT_EQ(rig.recorder->calls, (std::vector<std::string>{"new", "interface 1", "open", "reset", "latency 1",
                                                             "bitmode 0", "bitmode 2", "purge"}));
    // Sync echo, the divide-by-5 probe, then loopback off, divide-by-5 off, adaptive off,
    // three-phase off, the divisor for 6 MHz and the layout's pins.
    EXPECT_EQ(rig.recorder->TakeWritten(), "AA 8A AB 85 8A 97 8D 86 04 00 80 08 0B 82 00 00");
    EXPECT_EQ(rig.cable->Chip(), FtdiChip::Ft2232h);
    EXPECT_EQ(rig.cable->FrequencyHz(), 6000000u);
    EXPECT_EQ(rig.sim->Chip()->ClockHz(), 6000000u);
    EXPECT_FALSE(rig.sim->Chip()->DivideBy5());
    EXPECT_EQ(rig.sim->Chip()->Faults(), std::vector<std::string>{});
    rig.cable->Close();
    EXPECT_EQ(rig.recorder->calls.back(), "free");
    EXPECT_NE(std::find(rig.recorder->calls.begin(), rig.recorder->calls.end(), "bitmode 0"),
              rig.recorder->calls.end());
}

// One row of the divisor table: the frequency asked for, the clock base (30 MHz when highSpeed is
// set, 6 MHz otherwise), the 16-bit divisor expected and the rate it gives, base / (divisor + 1),
// cut to whole hertz.
struct ClockCase {
    uint32_t hz;
    bool highSpeed;
    int divisor;     // -1: refused
    uint32_t actual;
};

class Divisor : public testing::TestWithParam<ClockCase> {};

TEST_P(Divisor, FastestClockNotAboveTheOneAskedFor) {
    const ClockCase c = GetParam();
    MpsseClock clock;
    std::string reason;
    const int result = ChooseMpsseClock(c.hz, c.highSpeed, clock, reason);
    // For a refused row the result code and the reason are what count; the clock is not compared,
    // so the 0 in the row's last column is only a filler.
    if (c.divisor < 0) {
        EXPECT_EQ(result, 1);
        EXPECT_NE(reason.find("out of range"), std::string::npos) << reason;
        return;
    }
    ASSERT_EQ(result, 0) << reason;
    EXPECT_EQ(clock.divisor, c.divisor);
    EXPECT_EQ(clock.hz, c.actual);
}

// The rows sit on the edges. 458 Hz divides 30 MHz by 65503, giving 457.99, reported as 457. 457
// Hz is the lowest accepted: it takes the largest divisor, 65535, for 30 MHz / 65536 = 457.76,
// which also counts as 457. One hertz less is refused. On the 6 MHz base the same edge lies at 91
// Hz, from 6 MHz / 65536 = 91.55.
INSTANTIATE_TEST_SUITE_P(Table, Divisor,
                         testing::Values(ClockCase{30000000, true, 0, 30000000}, ClockCase{29999999, true, 1, 15000000},
                                         ClockCase{15000000, true, 1, 15000000}, ClockCase{10000000, true, 2, 10000000},
                                         ClockCase{7000000, true, 4, 6000000}, ClockCase{6000000, true, 4, 6000000},
                                         ClockCase{1000000, true, 29, 1000000}, ClockCase{458, true, 65502, 457},
                                         ClockCase{457, true, 65535, 457}, ClockCase{456, true, -1, 0}, ClockCase{30000001, true, -1, 0},
                                         ClockCase{0, true, -1, 0}, ClockCase{6000000, false, 0, 6000000},
                                         ClockCase{1000000, false, 5, 1000000}, ClockCase{92, false, 65217, 91},
                                         ClockCase{91, false, 65535, 91}, ClockCase{90, false, -1, 0}, ClockCase{6000001, false, -1, 0}));

TEST(MpsseOpen, EmulatedEngineRunsAtTheClockSetAndTheCableReportsAnInexactOne) {
    // 30 MHz and 1000 Hz are exact steps (divisors 0 and 29999) and must print nothing. 7 MHz
    // falls to 6 MHz and must print the notice.
    for (uint32_t hz : {30000000u, 7000000u, 1000u}) {
        MpsseRig rig(WithFrequency(hz));
        testing::internal::CaptureStdout();
        ASSERT_EQ(rig.Open(), 0) << rig.reason;
        const std::string out = testing::internal::GetCapturedStdout();
        MpsseClock expected;
        std::string reason;
        // The expected rate comes from the same function that the table test pins to literal
        // numbers, so here only the path from settings to engine is in question.
        ASSERT_EQ(ChooseMpsseClock(hz, true, expected, reason), 0);
        EXPECT_EQ(rig.sim->Chip()->ClockHz(), expected.hz);
        EXPECT_EQ(rig.cable->FrequencyHz(), expected.hz);
        if (expected.hz == hz)
            EXPECT_EQ(out, "");
        else
            EXPECT_EQ(out, "FTDI cable: TCK " + std::to_string(expected.hz) + " Hz (Frequency " + std::to_string(hz) +
                               " Hz is not a divisor step of the FT2232H)\n");
        // 1000 clocks take 1000 periods of the emulated engine.
        rig.ToSelectDr();
        // The baseline is taken after bring-up and navigation, so the difference holds just the
        // clocks queued below.
        const uint64_t before = rig.sim->Chip()->Stats().tckPs;
        rig.cable->ClockTms(0x0, 1, false);  // Capture-DR
        rig.cable->ClockTms(0x1, 1, false);  // Exit1-DR
        rig.cable->ClockTms(0x0, 1, false);  // Pause-DR
        // Pause-DR is a stable state with TMS low, so the 1000 idle clocks do not move the TAP.
        rig.cable->Idle(1000);
        rig.cable->Flush();
        const uint64_t ps = rig.sim->Chip()->Stats().tckPs - before;
        // Three TMS clocks plus 1000 idle ones make 1003. The allowance is 2 ps per clock, since a
        // period need not be a whole number of picoseconds: at 30 MHz it is 33333.33 ps.
        EXPECT_NEAR(static_cast<double>(ps), 1003.0 * 1e12 / expected.hz, 1003.0 * 2);
    }
}

// On this chip the bytes 8A 97 8D, which turn off divide-by-5, adaptive and three-phase clocking,
// must not follow the probe. The divisor is 5 because 6 MHz / (5 + 1) = 1 MHz.
TEST(MpsseOpen, Ft2232dRunsOnTheTwelveMegahertzBaseWithoutTheHighSpeedCommands) {
    MpsseRigOptions options = WithFrequency(1000000);
    options.sim.chip = SimFtdiChipKind::Ft2232d;
    MpsseRig rig(options);
    ASSERT_EQ(rig.Open(), 0) << rig.reason;
    EXPECT_EQ(rig.cable->Chip(), FtdiChip::Ft2232d);
    EXPECT_EQ(rig.recorder->TakeWritten(), "AA 8A AB 85 86 05 00 80 08 0B 82 00 00");
    EXPECT_EQ(rig.sim->Chip()->ClockHz(), 1000000u);
    // Clocks without data do not exist there: idle clocks are TMS commands of zeros.
    rig.ToSelectDr();
    // TMS bits go out lowest first, so 0x2 over three clocks is 0, 1, 0.
    rig.cable->ClockTms(0x2, 3, false);  // Capture-DR, Exit1-DR, Pause-DR
    rig.cable->Idle(16);
    rig.cable->Flush();
    // Each TMS command carries its bit count less one, then the bits. 02 02 is the three-clock
    // move to Pause-DR; the 16 idle clocks follow as 6 + 6 + 4, with counts 05, 05 and 03.
    EXPECT_EQ(rig.recorder->TakeWritten(), "4B 02 02 4B 05 00 4B 05 00 4B 03 00");
    EXPECT_EQ(rig.sim->Chip()->Faults(), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// The stream

TEST(MpsseStream, NavigationBetweenScansIsOneTmsCommandAndIdleUsesClocksWithoutData) {
    MpsseRig rig;
    ASSERT_EQ(rig.Open(), 0);
    rig.ToSelectDr();
    const uint8_t a[2] = {0x5A, 0x01};
    const uint8_t b[2] = {0xC3, 0x00};
    // Nine bits are eight in a byte command plus a last one that must travel with the TMS bit
    // leaving Shift-DR. That last bit is 1 for a and 0 for b, so the two exits can be told apart
    // in the stream.
    rig.ScanDr(9, a, nullptr);
    rig.ScanDr(9, b, nullptr);
    rig.cable->Flush();
    // Exit, Update-DR, Select-DR-Scan, Capture-DR, Shift-DR: 5 bits, TDI high for the exit.
    EXPECT_EQ(rig.recorder->TakeWritten(), "4B 01 00 19 00 00 5A 4B 04 87 19 00 00 C3 4B 02 07");
    // In Run-Test/Idle: 8 * 3 + 5 clocks without data, in one command each.
    rig.cable->ClockTms(0x0, 1, false);  // Select-DR-Scan... to Capture-DR
    rig.cable->ClockTms(0x1, 1, false);  // Exit1-DR
    rig.cable->ClockTms(0x1, 1, false);  // Update-DR
    rig.cable->ClockTms(0x0, 1, false);  // Run-Test/Idle
    rig.cable->Idle(29);
    rig.cable->ClockTms(0x1, 1, false);  // Select-DR-Scan
    rig.cable->Flush();
    // The four single TMS clocks join into one command, 0, 1, 1, 0 = 0x06. For the idle clocks, 8F
    // 02 00 gives (2 + 1) * 8 = 24 and 8E 04 gives 4 + 1 = 5, together 29. The pending TMS bits
    // have to go out before them, or the idling would happen in the wrong state.
    EXPECT_EQ(rig.recorder->TakeWritten(), "4B 03 06 8F 02 00 8E 04 4B 00 01");
    EXPECT_EQ(rig.sim->Chip()->Faults(), std::vector<std::string>{});
}

TEST(MpsseStream, CapturedScansStayWithinTheAnswerFifoAndArriveInOrder) {
    MpsseRig rig(WithFrequency(30000000));
    ASSERT_EQ(rig.Open(), 0);
    rig.ToSelectDr();
    const uint8_t sample = MpsseRig::kSample;
    rig.ScanIr(8, &sample, nullptr);
    // 300 scans with capture and no flush between: each captures what the one before shifted in.
    constexpr int kScans = 300;
    std::vector<std::vector<uint8_t>> in(kScans, std::vector<uint8_t>(28, 0));
    std::vector<std::vector<uint8_t>> out(kScans, std::vector<uint8_t>(28, 0xEE));
    for (int s = 0; s < kScans; ++s) {
        // The pattern changes from scan to scan, so an answer delivered to a neighbouring scan's
        // buffer fails the comparison.
        for (int i = 0; i < 28; ++i) in[s][i] = static_cast<uint8_t>(s * 31 + i * 7);
        // 220 bits fill 27 bytes and 4 bits. The upper half of the last byte is not shifted, so it
        // is cleared here and masked from the captured copy below.
        in[s][27] &= 0x0F;
        rig.ScanDr(220, in[s].data(), out[s].data());
    }
    ASSERT_EQ(rig.cable->Flush(), 0);
    // Scan 0 captures what the register held before the test, which is not known here, so the
    // comparison starts at scan 1.
    for (int s = 1; s < kScans; ++s) {
        std::vector<uint8_t> got = out[s];
        got[27] &= 0x0F;
        ASSERT_EQ(got, in[s - 1]) << "scan " << s;
    }
    EXPECT_EQ(rig.sim->Chip()->Faults(), std::vector<std::string>{});
    const MpsseStats& stats = rig.cable->Stats();
    // 29 answer bytes a scan; at most half the 4 KiB FIFO per transfer, one send-immediate each.
    EXPECT_EQ(stats.answerBytes, 29u * kScans);
    // 300 * 29 = 8700 bytes, which is 5 blocks of 2048 when rounded up; one more is allowed
    // because a scan need not end on a block's edge.
    const uint64_t transfers = (29u * kScans + 2047) / 2048 + 1;
    EXPECT_LE(stats.sendImmediates, transfers);
    EXPECT_LE(stats.roundTrips, transfers);
    EXPECT_EQ(rig.sim->Chip()->Stats().sendImmediates, stats.sendImmediates);
}

TEST(MpsseStream, ScanLongerThanTheAnswerFifoIsCapturedWhole) {
    MpsseRig rig(WithFrequency(30000000));
    ASSERT_EQ(rig.Open(), 0);
    rig.ToSelectDr();
    const uint8_t bypass = MpsseRig::kBypass;
    rig.ScanIr(8, &bypass, nullptr);
    // Through the 1-bit BYPASS register: what comes out is what went in, one bit later.
    constexpr int kBits = 80001;
    std::vector<uint8_t> in((kBits + 7) / 8), out(in.size(), 0);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 13 + 5);
    rig.ScanDr(kBits, in.data(), out.data());
    ASSERT_EQ(rig.cable->Flush(), 0);
    // Bit 0 is left out, since it is the bit BYPASS captured and not one from the input. Across a
    // byte edge, bit 0 of out[1] must equal bit 7 of in[0].
    for (int i = 1; i < kBits; ++i)
        ASSERT_EQ((out[i / 8] >> (i % 8)) & 1, (in[(i - 1) / 8] >> ((i - 1) % 8)) & 1) << i;
    EXPECT_EQ(rig.sim->Chip()->Faults(), std::vector<std::string>{});
}

TEST(MpsseStream, ScansWithoutCaptureNeedNoRoundTripUntilTheFlush) {
    MpsseRig rig(WithFrequency(30000000));
    ASSERT_EQ(rig.Open(), 0);
    rig.ToSelectDr();
    // Opening already made round trips for the sync echo, so both counters are compared with their
    // values at this point and not with zero.
    const uint64_t trips = rig.cable->Stats().roundTrips;
    const int reads = rig.recorder->reads;
    std::vector<uint8_t> in(28, 0xA5);
    // A scan's 36 bytes are 3 + 27 for the whole bytes, 3 for the next three bits and 3 for the
    // last bit with its TMS move.
    for (int s = 0; s < 3000; ++s) rig.ScanDr(220, in.data(), nullptr);
    EXPECT_EQ(rig.cable->Stats().roundTrips, trips);
    EXPECT_EQ(rig.recorder->reads, reads);
    // Large transfers: 3000 scans of 36 bytes in four writes.
    EXPECT_GE(rig.recorder->writes, 3);
    rig.cable->Flush();
    EXPECT_EQ(rig.cable->Stats().roundTrips, trips);
    EXPECT_EQ(rig.recorder->reads, reads);
}

// Queued clocks must reach the chip before the wait, or the delay would pass before the operation
// it is meant for. No Flush is called here; Pause itself has to send.
TEST(MpsseStream, PauseSendsWhatIsQueuedAndThenSleeps) {
    MpsseRig rig;
    ASSERT_EQ(rig.Open(), 0);
    rig.ToSelectDr();
    const uint8_t in[2] = {1, 0};
    rig.ScanDr(9, in, nullptr);
    const uint64_t slept = rig.recorder->slept;
    rig.cable->Pause(5);
    EXPECT_EQ(rig.recorder->TakeWritten(), "4B 01 00 19 00 00 01 4B 02 07");
    // Pause takes milliseconds while the recorder counts microseconds. The difference is used
    // because earlier sleeps are in the total.
    EXPECT_EQ(rig.recorder->slept - slept, 5000u);
}

// ---------------------------------------------------------------------------------------------
// TRST and SRST of every preset

class PresetLines : public testing::TestWithParam<FtdiLayout> {};

TEST_P(PresetLines, TrstPulseResetsTheTapAndResetControlDrivesSrst) {
    const FtdiLayout& preset = GetParam();
    MpsseRigOptions options;
    options.settings.layout = preset;
    options.settings.vid = preset.vid;
    options.settings.pid = preset.pid;
    options.settings.channel = preset.channel;
    // The emulated chip must match the preset's, as the FT2232D has another clock base and lacks
    // the high-speed commands.
    if (preset.chip == FtdiChip::Ft2232d) options.sim.chip = SimFtdiChipKind::Ft2232d;
    MpsseRig rig(options);
    ASSERT_EQ(rig.Open(), 0) << rig.reason;
    SimFt2232h& chip = *rig.sim->Chip();
    // The layout's pins as it gives them, with both lines released.
    EXPECT_EQ(chip.PinValues(), preset.initValue);
    EXPECT_EQ(chip.PinDirections(), preset.initDirection);
    EXPECT_FALSE(chip.TrstAsserted());
    EXPECT_FALSE(chip.SrstAsserted());

    rig.ToSelectDr();
    rig.cable->ClockTms(0x0, 2, false);  // Shift-DR
    rig.cable->Flush();
    // The TAP is parked in Shift-DR so that a TRST pulse shows: with the line it lands in
    // Test-Logic-Reset, and without it the state must stay as it is, with no TMS reset put in its
    // place.
    ASSERT_EQ(rig.board->Device().State(), TapState::ShiftDr);
    rig.cable->PulseTrst();
    const bool hasTrst = preset.trst.Present();
    EXPECT_EQ(chip.Stats().trstAssertions, hasTrst ? 1u : 0u);
    EXPECT_FALSE(chip.TrstAsserted());
    EXPECT_EQ(rig.board->Device().State(), hasTrst ? TapState::TestLogicReset : TapState::ShiftDr);

    const bool hasSrst = preset.srst.Present();
    // A non-zero argument asserts SRST and zero releases it. 16 and 1 both count as asserting,
    // which makes two assertions in all, or none when the preset has no such line.
    rig.cable->ResetControl(16, false);
    EXPECT_EQ(chip.SrstAsserted(), hasSrst);
    rig.cable->ResetControl(0, false);
    EXPECT_FALSE(chip.SrstAsserted());
    rig.cable->ResetControl(1, false);
    EXPECT_EQ(chip.SrstAsserted(), hasSrst);
    EXPECT_EQ(chip.Stats().srstAssertions, hasSrst ? 2u : 0u);
    // The JTAG pins keep their roles throughout.
    EXPECT_EQ(chip.PinDirections() & 0x0F, 0x0B);
    EXPECT_EQ(chip.Faults(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(All, PresetLines, testing::ValuesIn(FtdiPresets().begin(), FtdiPresets().end()),
                         [](const testing::TestParamInfo<FtdiLayout>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so bus-blaster becomes bus_blaster. The cast keeps
                             // a negative char out of isalnum, where it would be undefined.
                             for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(PresetLines, BusBlasterPinsPinnedByte) {
    MpsseRigOptions options;
    options.settings.layout = *FindFtdiPreset("bus-blaster");
    MpsseRig rig(options);
    ASSERT_EQ(rig.Open(), 0) << rig.reason;
    // Drops the bring-up bytes, so that the next check sees the TRST writes alone.
    rig.recorder->TakeWritten();
    // TRST: data 0x0100 low with its buffer enable 0x0400 low, then both high again.
    rig.cable->PulseTrst();
    // The high byte rests at 0x0D. Clearing TRST's data bit 0x01 and enable bit 0x04 leaves 0x08,
    // and the second pair of commands restores 0x0D. The low pins are written along with the high
    // ones, unchanged.
    EXPECT_EQ(rig.recorder->TakeWritten(), "80 08 1B 82 08 0F 80 08 1B 82 0D 0F");
    // SRST: data 0x0200, buffer enable 0x0800.
    rig.cable->ResetControl(8, false);
    // SRST's data bit 0x02 is already low at rest, so only its enable 0x08 changes: 0x0D becomes
    // 0x05.
    EXPECT_EQ(rig.recorder->TakeWritten(), "80 08 1B 82 05 0F");
}

// ---------------------------------------------------------------------------------------------
// Failures: each a one-line reason for "Cannot open JTAG port: ... !", or a sticky failure

struct OpenFailure {
    const char* name;
    // A plain function pointer; the table's lambdas capture nothing and so convert to it. Each
    // changes the default options just enough to provoke its failure.
    void (*setUp)(MpsseRigOptions&);
    const char* reason;
};

class OpenFailures : public testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFailures, ReasonAndEverythingGivenBack) {
    const OpenFailure c = GetParam();
    MpsseRigOptions options;
    c.setUp(options);
    MpsseRig rig(options);
    EXPECT_EQ(rig.Open(), 1);
    EXPECT_EQ(rig.reason, c.reason);
    // The caller wraps the reason in its own message and adds the closing mark, so the text may
    // hold neither a line break nor that mark.
    EXPECT_EQ(rig.reason.find('\n'), std::string::npos);
    EXPECT_EQ(rig.reason.find(" !"), std::string::npos);
    const std::vector<std::string>& calls = rig.recorder->calls;
    // The list is empty when the settings are refused before USB is touched. Otherwise the libftdi
    // context must have been freed as the last call.
    if (!calls.empty()) {
        EXPECT_EQ(calls.back(), "free");
    }
    // A failed opening is reported through the return value and must not set the sticky run
    // failure.
    EXPECT_EQ(rig.cable->Failed(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailures,
    testing::Values(
        OpenFailure{"noDeviceMatching", [](MpsseRigOptions& o) { o.settings.serial = "FT123456"; },
                    "no FTDI device 0403:6010 serial FT123456 found (connected: 0403:6010 serial BSRSIM01 "
                    "\"Emulated FT2232H\"); a user who is not root needs udev/60-bsrflash-ftdi.rules installed "
                    "to see the adapter"},
        OpenFailure{"indexBeyondTheMatches",
                    [](MpsseRigOptions& o) {
                        o.settings.vid = 0x15ba;
                        o.settings.pid = 0x002a;
                        // The index counts from zero, so 1 asks for a second match while the
                        // emulator offers one device.
                        o.settings.index = 1;
                    },
                    "no FTDI device 15ba:002a number 1 found (connected: 15ba:002a serial BSRSIM01 "
                    "\"Emulated FT2232H\"); a user who is not root needs udev/60-bsrflash-ftdi.rules installed "
                    "to see the adapter"},
        OpenFailure{"noneConnected",
                    [](MpsseRigOptions& o) {
                        // Normally the emulated device takes on the IDs the settings ask for; this
                        // must be off for the foreign IDs below to count.
                        o.simTakesAskedIds = false;
                        o.sim.vid = 0x1d6b;  // a USB hub, not FTDI's
                        o.sim.pid = 0x0002;
                    },
                    "no FTDI device 0403:6010 found (no FTDI device is connected); a user who is not root needs "
                    "udev/60-bsrflash-ftdi.rules installed to see the adapter"},
        OpenFailure{"permission", [](MpsseRigOptions& o) { o.sim.refuse = SimFtdiOptions::Refuse::Permission; },
                    "no permission to open the FTDI device 0403:6010 interface A at /dev/bus/usb/001/002 (libftdi -4: "
                    "libusb_open() failed); install "
                    "udev/60-bsrflash-ftdi.rules from the bsrflash sources into /etc/udev/rules.d and plug it in "
                    "again, or run as root"},
        OpenFailure{"busy", [](MpsseRigOptions& o) { o.sim.refuse = SimFtdiOptions::Refuse::Busy; },
                    "the FTDI device 0403:6010 interface A is busy: another program holds it (libftdi -5: unable "
                    "to claim usb device. Make sure the default FTDI driver is not in use)"},
        OpenFailure{"interfaceTheChipLacks", [](MpsseRigOptions& o) { o.settings.channel = 'C'; },
                    "the FTDI device 0403:6010 has no interface C (an FT2232H has A and B; see Cable Interface)"},
        OpenFailure{"interfaceOfAnUnknownChip",
                    [](MpsseRigOptions& o) {
                        // With this product ID the chip type cannot be told in advance, so a
                        // refused claim may mean a busy or a missing interface, and the message
                        // has to name both.
                        o.settings.pid = 0x7777;
                        o.settings.channel = 'D';
                    },
                    "cannot claim interface D of the FTDI device 0403:7777: another program holds it, or the chip "
                    "has no interface D (libftdi -5: unable to claim usb device. Make sure the default FTDI driver is "
                    "not in use)"},
        OpenFailure{"busyOnInterfaceB",
                    [](MpsseRigOptions& o) {
                        o.settings.channel = 'B';
                        o.sim.refuse = SimFtdiOptions::Refuse::Busy;
                    },
                    "the FTDI device 0403:6010 interface B is busy: another program holds it (libftdi -5: unable "
                    "to claim usb device. Make sure the default FTDI driver is not in use)"},
        // The system's listing does not show the device (closed to this user, say) while libftdi
        // found it: libftdi's code and text tell why the open failed.
        OpenFailure{"busyUnlisted",
                    [](MpsseRigOptions& o) {
                        o.sim.refuse = SimFtdiOptions::Refuse::Busy;
                        o.sim.listed = false;
                    },
                    "the FTDI device 0403:6010 interface A is busy: another program holds it (libftdi -5: unable "
                    "to claim usb device. Make sure the default FTDI driver is not in use)"},
        OpenFailure{"deniedUnlisted",
                    [](MpsseRigOptions& o) {
                        o.sim.refuse = SimFtdiOptions::Refuse::Denied;
                        o.sim.listed = false;
                    },
                    "no permission to open the FTDI device 0403:6010 interface A (libftdi -8: inappropriate "
                    "permissions on device!); install udev/60-bsrflash-ftdi.rules from the bsrflash sources into "
                    "/etc/udev/rules.d and plug it in again, or run as root"},
        OpenFailure{"openFailedUnlisted",
                    [](MpsseRigOptions& o) {
                        // The same refusal as in the permission case, but without a listing there
                        // is no device path to support that verdict, so the message stays general
                        // and quotes libftdi.
                        o.sim.refuse = SimFtdiOptions::Refuse::Permission;
                        o.sim.listed = false;
                    },
                    "cannot open the FTDI device 0403:6010 interface A (libftdi -4: libusb_open() failed)"},
        OpenFailure{"goneRightAfterOpen", [](MpsseRigOptions& o) { o.sim.unplugAfter = 1; },
                    "the FTDI device 0403:6010 interface A is gone (libftdi: usb bulk write failed)"},
        OpenFailure{"notAnMpsse", [](MpsseRigOptions& o) { o.sim.chip = SimFtdiChipKind::NoMpsse; },
                    "the FTDI device 0403:6010 interface A does not answer as an MPSSE engine (a chip without one, "
                    "such as the FT232R, cannot drive JTAG)"},
        OpenFailure{"frequencyAboveEveryChip", [](MpsseRigOptions& o) { o.settings.frequencyHz = 40000000; },
                    "Cable Frequency 40000000 Hz is out of range for this chip (457 Hz to 30 MHz)"},
        OpenFailure{"frequencyAboveTheFt2232d",
                    [](MpsseRigOptions& o) {
                        // 30 MHz is valid for the high-speed chips, so it can only be refused once
                        // the opened chip turns out to be an FT2232D.
                        o.settings.frequencyHz = 30000000;
                        o.sim.chip = SimFtdiChipKind::Ft2232d;
                    },
                    "Cable Frequency 30000000 Hz is out of range for this chip (91 Hz to 6 MHz)"}),
    [](const testing::TestParamInfo<OpenFailure>& info) { return std::string(info.param.name); });

// 31 MHz exceeds the limit of both clock bases, so no chip needs to be asked: not even a libftdi
// context is created.
TEST(OpenFailures, FrequencyOutOfRangeTouchesNoUsb) {
    MpsseRig rig(WithFrequency(31000000));
    EXPECT_EQ(rig.Open(), 1);
    EXPECT_EQ(rig.recorder->calls, std::vector<std::string>{});
}

TEST(OpenFailures, BuildWithoutLibftdi) {
    FtdiSettings settings;
    // A null pointer in place of the libftdi access stands for a build without it. Closing and
    // flushing after the failed open must still work, with Flush returning 0.
    MpsseCable cable(settings, nullptr);
    std::string reason;
    EXPECT_EQ(cable.Open(reason), 1);
#ifdef _WIN32
    EXPECT_EQ(reason, "driver ftdi is not available on Windows (the Windows build has no libftdi1); use "
                      "Driver=parport, which goes through the inpout driver, or Driver=remote");
#else
    EXPECT_EQ(reason, "driver ftdi not available in this build (libftdi1 was not found when it was configured)");
#endif
    cable.Close();
    EXPECT_EQ(cable.Flush(), 0);
}

TEST(RunFailures, DeviceUnpluggedMidRunFailsForGoodWithOneMessage) {
    MpsseRigOptions options;
    options.sim.unplugAfter = 40000;
    MpsseRig rig(options);
    ASSERT_EQ(rig.Open(), 0);
    rig.ToSelectDr();
    std::vector<uint8_t> in(28, 0x3C), out(28, 0xEE);
    testing::internal::CaptureStdout();
    // 2000 scans of 36 bytes make 72000 bytes, past the 40000 set above, so the device is lost
    // before the scan with capture.
    for (int s = 0; s < 2000; ++s) rig.ScanDr(220, in.data(), nullptr);
    rig.ScanDr(220, in.data(), out.data());
    const int flushed = rig.cable->Flush();
    // Calls after the failure must return without a second message, and Flush must go on returning
    // 1.
    for (int s = 0; s < 10; ++s) rig.ScanDr(220, in.data(), out.data());
    const int again = rig.cable->Flush();
    rig.cable->Pause(1);
    rig.cable->Release();
    rig.cable->Close();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(flushed, 1);
    EXPECT_EQ(again, 1);
    EXPECT_EQ(rig.cable->Failed(), 1);
    EXPECT_EQ(printed,
              "\nFTDI JTAG cable failure: the FTDI device 0403:6010 interface A is gone (libftdi: usb bulk write "
              "failed) !\n");
    // A capture that never came reads as zeros; the bits past the scan are left alone.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 27), std::vector<uint8_t>(27, 0));
    // 220 bits end in the low half of byte 27: those four bits are zeroed and the upper four keep
    // the 0xE of the 0xEE fill.
    EXPECT_EQ(out[27], 0xE0);
}

TEST(RunFailures, ChipThatStopsAnsweringFailsAfterTheTimeOut) {
    MpsseRig rig;
    ASSERT_EQ(rig.Open(), 0);
    rig.ToSelectDr();
    // Set to the present read count, so the opening was answered and later reads bring nothing.
    rig.recorder->readsSwallowed = rig.recorder->reads;
    std::vector<uint8_t> in(28, 0x3C), out(28, 0xEE);
    rig.ScanDr(220, in.data(), out.data());
    testing::internal::CaptureStdout();
    const uint64_t before = rig.sim->NowUs();
    EXPECT_EQ(rig.cable->Flush(), 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    // Time is measured on the emulator's clock. The cable has to wait out the full limit before it
    // gives up on the 29 bytes of the one captured scan.
    EXPECT_GE(rig.sim->NowUs() - before, MpsseCable::kAnswerTimeoutUs);
    EXPECT_EQ(printed,
              "\nFTDI JTAG cable failure: the FTDI device 0403:6010 interface A stopped answering (29 answer bytes "
              "missing) !\n");
}

}  // namespace
