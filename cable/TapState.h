#pragma once
// The sixteen states of the IEEE 1149.1 TAP controller and its transitions on a rising TCK edge.
#include <array>
#include <cstdint>

enum class TapState : uint8_t {
    TestLogicReset,
    RunTestIdle,
    SelectDrScan,
    CaptureDr,
    ShiftDr,
    Exit1Dr,
    PauseDr,
    Exit2Dr,
    UpdateDr,
    SelectIrScan,
    CaptureIr,
    ShiftIr,
    Exit1Ir,
    PauseIr,
    Exit2Ir,
    UpdateIr,
};

constexpr int kTapStateCount = 16;

// The state after a rising TCK edge in `state` with TMS at `tms` (0 or 1).
constexpr TapState NextTapState(TapState state, int tms) {
    using S = TapState;
    // Per state: {next with TMS 0, next with TMS 1}.
    constexpr std::array<std::array<S, 2>, kTapStateCount> table{{
        {S::RunTestIdle, S::TestLogicReset},  // TestLogicReset
        {S::RunTestIdle, S::SelectDrScan},    // RunTestIdle
        {S::CaptureDr, S::SelectIrScan},      // SelectDrScan
        {S::ShiftDr, S::Exit1Dr},             // CaptureDr
        {S::ShiftDr, S::Exit1Dr},             // ShiftDr
        {S::PauseDr, S::UpdateDr},            // Exit1Dr
        {S::PauseDr, S::Exit2Dr},             // PauseDr
        {S::ShiftDr, S::UpdateDr},            // Exit2Dr
        {S::RunTestIdle, S::SelectDrScan},    // UpdateDr
        {S::CaptureIr, S::TestLogicReset},    // SelectIrScan
        {S::ShiftIr, S::Exit1Ir},             // CaptureIr
        {S::ShiftIr, S::Exit1Ir},             // ShiftIr
        {S::PauseIr, S::UpdateIr},            // Exit1Ir
        {S::PauseIr, S::Exit2Ir},             // PauseIr
        {S::ShiftIr, S::UpdateIr},            // Exit2Ir
        {S::RunTestIdle, S::SelectDrScan},    // UpdateIr
    }};
    return table[static_cast<int>(state)][tms != 0 ? 1 : 0];
}
