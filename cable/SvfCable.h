#pragma once
// The cable of the svf and xsvf drivers: it drives no board but follows the TAP through the
// walks' TMS steps and shifts and records them as a vector file for a player: a shift in
// Shift-IR or Shift-DR becomes an instruction or data scan, a visit to Test-Logic-Reset a reset,
// clocks that stay in Run-Test/Idle and the tool's pauses a wait. A captured shift reads as
// the command expects (ScanRecorder) and the file checks it on the board. Persist writes the
// file once, atomically (a new file beside it that replaces it; never through an existing link),
// unless the run was abandoned.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cable/JtagCable.h"
#include "cable/ScanRecorder.h"
#include "cable/SvfSettings.h"
#include "cable/TapState.h"
#include "cable/VectorEncoder.h"

class SvfCable : public JtagCable, public ScanRecorder {
public:
    explicit SvfCable(SvfSettings settings);

    // --- JtagCable
    int Open(std::string& reason) override;
    void Close() override {}
    void ClockTms(uint32_t tmsBits, int count, bool tdi) override;
    void Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) override;
    void Idle(int count) override;
    int64_t ClocksForUs(int64_t us) const override;
    void PulseTrst() override;
    void Release() override;
    void ResetControl(int, bool) override {}
    void Pause(int ms) override;
    int Flush() override { return failed ? 1 : 0; }
    int Failed() const override { return failed ? 1 : 0; }
    int Persist(std::string& reason) override;
    ScanRecorder* Recorder() override { return this; }

    // --- ScanRecorder
    void ExpectNextCapture(const uint8_t* expected, const uint8_t* mask, int count) override;
    void SetFraming(const ChainFraming& framing) override { encoder->SetFraming(framing); }
    void Annotate(const std::string& line) override { header.push_back(line); }
    void Abandon() override { abandoned = true; }
    const std::string& Path() const override { return settings.path; }
    uint64_t WrittenBytes() const override { return written; }
    const char* FormatName() const override { return settings.format == VectorFormat::Xsvf ? "XSVF" : "SVF"; }

private:
    // Idle clocks counted so far go out as a wait.
    void EmitIdle();
    // One TCK edge with TMS at `tms` (and TDI at `tdi` for an edge in Shift-xR).
    void Step(int tms, bool tdi);
    void AppendBit(bool tdi, bool expected, bool mask);
    // The scan in Shift-xR ends: it goes to the encoder.
    void EndShift();
    // Fails the cable for good, with one message.
    void Fail(const std::string& why);

    SvfSettings settings;
    std::unique_ptr<VectorEncoder> encoder;
    std::vector<std::string> header;
    TapState state = TapState::TestLogicReset;
    bool stateKnown = false;  // until the first reset the TAP's state is unknown
    int unknownOnes = 0;      // TMS-high steps in a row while it is
    int64_t idleClocks = 0;
    // A shift that has not yet left Shift-xR (a scan split over several calls).
    std::vector<uint8_t> shiftTdi, shiftExpected, shiftMask;
    int shiftBits = 0;
    bool shiftIr = false;
    bool shiftChecked = false;
    // The expectation for the next captured shift.
    std::vector<uint8_t> expectBits, expectMask;
    int expectCount = -1;
    bool failed = false;
    bool abandoned = false;
    bool persisted = false;
    uint64_t written = 0;
};
