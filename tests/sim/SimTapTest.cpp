// The simulated device's TAP and registers, driven with the cable's port traffic.
#include <gtest/gtest.h>

#include "SimRig.h"
#include "cable/TapState.h"

namespace {

using S = TapState;

// A TMS walk through all sixteen states from Test-Logic-Reset.
TEST(SimTap, TmsWalkVisitsEveryState) {
    SimRig rig;
    struct Step {
        int tms;
        TapState after;
    };
    const Step walk[] = {
        {0, S::RunTestIdle}, {1, S::SelectDrScan}, {0, S::CaptureDr}, {0, S::ShiftDr},
        {1, S::Exit1Dr},     {0, S::PauseDr},      {1, S::Exit2Dr},   {0, S::ShiftDr},
        {1, S::Exit1Dr},     {1, S::UpdateDr},     {1, S::SelectDrScan}, {1, S::SelectIrScan},
        {0, S::CaptureIr},   {1, S::Exit1Ir},      {0, S::PauseIr},   {1, S::Exit2Ir},
        {0, S::ShiftIr},     {1, S::Exit1Ir},      {1, S::UpdateIr},  {0, S::RunTestIdle},
        {1, S::SelectDrScan}, {1, S::SelectIrScan}, {1, S::TestLogicReset}, {1, S::TestLogicReset},
    };
    rig.cable->PulseTrst();
    ASSERT_EQ(rig.board->Device().State(), S::TestLogicReset);
    for (const Step& step : walk) {
        rig.cable->Navigate(step.tms);
        EXPECT_EQ(rig.board->Device().State(), step.after) << "tms " << step.tms;
    }
}

TEST(SimTap, TmsAndTdiWithoutTckChangeNothing) {
    SimRig rig;
    rig.cable->PulseTrst();
    rig.io->Write(0x378, 0x04 | 0x02 | 0x40);  // TMS and TDI high, TCK stays low
    rig.io->Write(0x378, 0x04);
    EXPECT_EQ(rig.board->Device().State(), S::TestLogicReset);
    rig.io->Write(0x378, 0x05);  // rising edge with TMS low
    EXPECT_EQ(rig.board->Device().State(), S::RunTestIdle);
}

TEST(SimTap, ResetSelectsIdcodeAndRawShiftReadsIt) {
    SimRig rig;
    rig.cable->PulseTrst();
    rig.cable->ResetTap();
    EXPECT_EQ(rig.cable->ShiftDr(32, 0), SimRig::kIdCode);
    // The same after an instruction scan of IDCODE.
    rig.cable->ScanIr(4, SimRig::kIdcodeOp);
    EXPECT_EQ(rig.cable->ShiftDr(32, 0xFFFFFFFF), SimRig::kIdCode);
}

TEST(SimTap, CaptureIrLoadsOneThenZeros) {
    SimRig rig;
    rig.cable->PulseTrst();
    rig.cable->ResetTap();
    EXPECT_EQ(rig.cable->ScanIr(4, SimRig::kBypass), 0x1u);
    EXPECT_EQ(rig.cable->ScanIr(4, SimRig::kSample), 0x1u);
}

// BYPASS, and every opcode the device lacks, is a one-bit register that captures 0.
TEST(SimTap, BypassDelaysByOneBit) {
    for (uint32_t opcode : {SimRig::kBypass, 0x7u, 0xAu}) {
        SimRig rig;
        rig.cable->PulseTrst();
        rig.cable->ResetTap();
        rig.cable->ScanIr(4, opcode);
        EXPECT_EQ(rig.board->Device().Instruction(), SimInstruction::Bypass) << opcode;
        EXPECT_EQ(rig.cable->ShiftDr(32, 0x80000001u), 0x00000002u) << opcode;
        EXPECT_EQ(rig.cable->ShiftDr(32, 0xC0FFEE11u), (0xC0FFEE11u << 1) & 0xFFFFFFFFu) << opcode;
    }
}

TEST(SimTap, WithoutIdcodeResetSelectsBypass) {
    RigOptions options;
    options.hasIdcode = false;
    SimRig rig(options);
    rig.cable->PulseTrst();
    rig.cable->ResetTap();
    EXPECT_EQ(rig.board->Device().Instruction(), SimInstruction::Bypass);
    EXPECT_EQ(rig.cable->ShiftDr(32, 0xFFFFFFFFu), 0xFFFFFFFEu);
    // The opcode the other rig uses for IDCODE is now just unknown.
    rig.cable->ScanIr(4, SimRig::kIdcodeOp);
    EXPECT_EQ(rig.board->Device().Instruction(), SimInstruction::Bypass);
}

TEST(SimTap, TrstResetsAtOnceInTheMiddleOfAScan) {
    SimRig rig;
    rig.cable->PulseTrst();
    rig.cable->ResetTap();
    rig.cable->ScanIr(4, SimRig::kBypass);
    rig.cable->Navigate(0);
    rig.cable->Navigate(0);  // Shift-DR
    rig.cable->ClockTap(1, 0, 0, 1);
    rig.io->Write(0x378, 0x00);  // TRST low, no clock
    EXPECT_EQ(rig.board->Device().State(), S::TestLogicReset);
    EXPECT_EQ(rig.board->Device().Instruction(), SimInstruction::Idcode);
    rig.io->Write(0x378, 0x04);
    rig.cable->Navigate(0);
    rig.cable->Navigate(1);
    EXPECT_EQ(rig.cable->ShiftDr(32, 0), SimRig::kIdCode);
}

// The released value 0xFB holds TRST low: the device stays in reset until the next step.
TEST(SimTap, ReleasedValueHoldsReset) {
    SimRig rig;
    rig.cable->PulseTrst();
    rig.cable->ResetTap();
    rig.cable->ScanIr(4, SimRig::kExtest);
    rig.cable->Release();
    EXPECT_EQ(rig.board->Device().State(), S::TestLogicReset);
    EXPECT_EQ(rig.board->Device().Instruction(), SimInstruction::Idcode);
    EXPECT_EQ(rig.io->Read(0x379) & 0x10, 0x10);  // TDO not driven: pulled high
}

// SAMPLE/PRELOAD: the input cells capture the pins (nothing drives them: pull-ups), the other
// cells show their latches; the values shifted in reach the latches but not the pins.
TEST(SimTap, SamplePreloadsWithoutDriving) {
    SimRig rig;
    rig.cable->PulseTrst();
    rig.cable->ResetTap();
    rig.cable->ScanIr(4, SimRig::kSample);
    rig.SetAddress(0x000);  // all address lines enabled and low
    rig.Scan(true);
    for (int pin = 0; pin < SimRig::kPins; ++pin) EXPECT_EQ(rig.Captured(pin), 1) << pin;
    EXPECT_EQ(rig.board->Lines().address, 0u);  // never driven yet: no change reported
    rig.Scan(true);
    for (int k = 0; k < SimRig::kAddrPins; ++k) {
        EXPECT_EQ(rig.capture[3 * k], 0x10) << "control latch of A" << k;
        EXPECT_EQ(rig.capture[3 * k + 1], 0) << "output latch of A" << k;
        EXPECT_EQ(rig.Captured(k), 1) << "pin A" << k << " is not driven under SAMPLE";
    }
    // EXTEST drives the preloaded values at Update-IR, before any data scan.
    rig.cable->ScanIr(4, SimRig::kExtest);
    EXPECT_EQ(rig.board->Lines().address, 0u);
    EXPECT_TRUE(rig.board->Device().PinDriven(0));
}

TEST(SimTap, ExtestDrivesPinsAndInputCellsSeeThem) {
    SimRig rig;
    rig.EnterExtest();
    const uint32_t patterns[] = {0xA5C, 0x5A3, 0xFFF, 0x001};
    for (uint32_t pattern : patterns) {
        rig.SetAddress(pattern);
        rig.Scan(false);
        EXPECT_EQ(rig.board->Lines().address, pattern);
        rig.Scan(true);
        uint32_t seen = 0;
        for (int k = 0; k < SimRig::kAddrPins; ++k) seen |= static_cast<uint32_t>(rig.Captured(k)) << k;
        EXPECT_EQ(seen, pattern);
    }
    // A driver switched off leaves the line to its pull-up.
    rig.SetAddress(0);
    rig.Enable(3, false);
    rig.Scan(false);
    EXPECT_EQ(rig.board->Lines().address, 0x008u);
    // CS's driver is enabled by a 0 in its control cell.
    EXPECT_TRUE(rig.board->Device().PinDriven(SimRig::kCs));
    EXPECT_EQ(rig.board->Device().Latch(3 * SimRig::kCs), 0);
    // A reset releases every pin.
    rig.cable->PulseTrst();
    EXPECT_FALSE(rig.board->Device().PinDriven(0));
    EXPECT_EQ(rig.board->Lines().address, 0xFFFu);
}

TEST(SimTap, EveryPortAccessCostsOneMicrosecondAndPausesAddTheirTime) {
    SimRig rig;
    const uint64_t start = rig.board->NowUs();
    rig.io->Write(0x378, 0x04);
    rig.io->Read(0x379);
    rig.io->Write(0x37A, 0x00);
    EXPECT_EQ(rig.board->NowUs() - start, 3u);
    rig.io->Pause(7);
    rig.io->Pause(-5);
    EXPECT_EQ(rig.board->NowUs() - start, 7003u);
}

// Whatever bytes arrive, nothing breaks and the TAP stays in one of its states.
TEST(SimTap, RandomPortTrafficIsSafe) {
    SimRig rig;
    uint32_t seed = 12345;
    for (int i = 0; i < 200000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const uint8_t value = static_cast<uint8_t>(seed >> 16);
        const uint16_t address = static_cast<uint16_t>(0x377 + ((seed >> 8) & 3));
        if (seed & 0x80000000u)
            rig.io->Write(address, value | 0x04);
        else
            rig.io->Read(address);
    }
    EXPECT_LT(static_cast<int>(rig.board->Device().State()), kTapStateCount);
}

}  // namespace
