#include "cable/SvfCable.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/Console.h"
#include "cable/SvfEncoder.h"
#include "cable/XsvfEncoder.h"
#include "platform/Files.h"

namespace {

constexpr int kResetSteps = 5;  // TMS-high steps that reach Test-Logic-Reset from anywhere

bool Bit(const uint8_t* bits, int i) { return bits != nullptr && ((bits[i / 8] >> (i % 8)) & 1) != 0; }

void Append(std::vector<uint8_t>& bits, int at, bool value) {
    if (static_cast<size_t>(at / 8) >= bits.size()) bits.push_back(0);
    if (value) bits[static_cast<size_t>(at / 8)] |= static_cast<uint8_t>(1u << (at % 8));
}

bool InShift(TapState state) { return state == TapState::ShiftIr || state == TapState::ShiftDr; }

}  // namespace

SvfCable::SvfCable(SvfSettings svfSettings) : settings(std::move(svfSettings)) {
    if (settings.format == VectorFormat::Xsvf)
        encoder = std::make_unique<XsvfEncoder>();
    else
        encoder = std::make_unique<SvfEncoder>(settings.frequencyHz);
}

int SvfCable::Open(std::string& reason) {
    // The file is written at the end of the run: a name that cannot take it is refused now.
    const std::string what = std::string(FormatName()) + " file ";
    if (settings.path.empty()) {
        reason = what + "not named (Cable key File)";
        return 1;
    }
    const std::filesystem::path file(settings.path);
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code error;
    if (std::filesystem::is_directory(file, error)) {
        reason = what + settings.path + ": " + std::strerror(EISDIR);
        return 1;
    }
    if (!std::filesystem::is_directory(folder, error)) {
        reason = what + settings.path + ": " + std::strerror(ENOENT);
        return 1;
    }
    return 0;
}

void SvfCable::Fail(const std::string& why) {
    if (failed) return;
    failed = true;
    PrintMessage(std::string(FormatName()) + " cable failure: " + why + " !\n", 0);
}

int64_t SvfCable::ClocksForUs(int64_t us) const {
    if (us <= 0) return 0;
    const int64_t hz = settings.frequencyHz;
    return (us * hz + 999999) / 1000000;
}

void SvfCable::EmitIdle() {
    if (idleClocks <= 0) return;
    const int64_t hz = settings.frequencyHz > 0 ? settings.frequencyHz : 1;
    encoder->Wait(idleClocks, (idleClocks * 1000000 + hz - 1) / hz);
    idleClocks = 0;
}

void SvfCable::EndShift() {
    EmitIdle();
    if (shiftBits > 0)
        encoder->Scan(shiftIr, shiftBits, shiftTdi, shiftChecked ? &shiftExpected : nullptr,
                      shiftChecked ? &shiftMask : nullptr);
    shiftTdi.clear();
    shiftExpected.clear();
    shiftMask.clear();
    shiftBits = 0;
    shiftChecked = false;
}

void SvfCable::AppendBit(bool tdi, bool expected, bool mask) {
    Append(shiftTdi, shiftBits, tdi);
    if (shiftChecked) {
        Append(shiftExpected, shiftBits, expected);
        Append(shiftMask, shiftBits, mask);
    }
    ++shiftBits;
}

void SvfCable::Step(int tms, bool tdi) {
    if (!stateKnown) {
        unknownOnes = tms != 0 ? unknownOnes + 1 : 0;
        if (unknownOnes >= kResetSteps) {
            stateKnown = true;
            state = TapState::TestLogicReset;
            encoder->Reset();
        }
        return;
    }
    const TapState before = state;
    // Every edge taken in Shift-xR shifts a bit, the one that leaves it too.
    if (InShift(before)) AppendBit(tdi, false, false);
    state = NextTapState(before, tms);
    if (before == TapState::RunTestIdle && state == TapState::RunTestIdle) ++idleClocks;
    if (InShift(state) && !InShift(before)) shiftIr = state == TapState::ShiftIr;
    if (InShift(before) && !InShift(state)) EndShift();
    if (state == TapState::TestLogicReset && before != TapState::TestLogicReset) {
        EmitIdle();
        encoder->Reset();
    }
}

void SvfCable::ClockTms(uint32_t tmsBits, int count, bool tdi) {
    for (int i = 0; i < count && i < 32; ++i) Step(static_cast<int>((tmsBits >> i) & 1u), tdi);
}

void SvfCable::Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) {
    if (count <= 0) return;
    if (tdo != nullptr) std::memset(tdo, 0, (static_cast<size_t>(count) + 7) / 8);
    if (!stateKnown || !InShift(state)) {
        Fail("a shift outside Shift-IR and Shift-DR");
        return;
    }
    // The expectation told for this captured shift makes it a checked scan.
    if (tdo != nullptr && shiftBits == 0 && expectCount == count) {
        shiftChecked = true;
        shiftExpected.clear();
        shiftMask.clear();
    }
    const bool checked = shiftChecked && tdo != nullptr && expectCount == count;
    for (int i = 0; i < count; ++i) {
        const bool expected = checked && Bit(expectBits.data(), i);
        const bool mask = checked && Bit(expectMask.data(), i);
        AppendBit(Bit(tdi, i), expected && mask, mask);
        if (tdo != nullptr && expected && mask) tdo[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    }
    if (tdo != nullptr) expectCount = -1;
    if (exitOnLast) {
        state = state == TapState::ShiftIr ? TapState::Exit1Ir : TapState::Exit1Dr;
        EndShift();
    }
}

void SvfCable::ExpectNextCapture(const uint8_t* expected, const uint8_t* mask, int count) {
    if (count <= 0 || expected == nullptr || mask == nullptr) {
        expectCount = -1;
        return;
    }
    const size_t bytes = (static_cast<size_t>(count) + 7) / 8;
    expectBits.assign(expected, expected + bytes);
    expectMask.assign(mask, mask + bytes);
    expectCount = count;
}

void SvfCable::Idle(int count) {
    if (stateKnown && state == TapState::RunTestIdle) {
        if (count > 0) idleClocks += count;
        return;
    }
    JtagCable::Idle(count);
}

void SvfCable::PulseTrst() {
    EmitIdle();
    encoder->PulseTrst();
    // TRST resets the TAP: the file says so for a player without the line.
    stateKnown = true;
    state = TapState::TestLogicReset;
    encoder->Reset();
}

void SvfCable::Release() { ClockTms(0xFF, 8, true); }

void SvfCable::Pause(int ms) {
    EmitIdle();
    // As clocks at the file's frequency too: a player that sends its clocks late (OpenOCD queues
    // them behind its sleep) still gives the chip its time.
    const int64_t us = static_cast<int64_t>(ms) * 1000;
    if (ms > 0) encoder->Wait(ClocksForUs(us), us);
}

int SvfCable::Persist(std::string& reason) {
    if (persisted || abandoned || failed) return 0;
    persisted = true;
    EmitIdle();
    const std::string bytes = encoder->Finish(header);
    errno = 0;
    if (ReplaceFileWithBytes(settings.path.c_str(), bytes) != 0) {
        const int error = errno;
        reason = "cannot write the " + std::string(FormatName()) + " file " + settings.path +
                 (error != 0 ? std::string(": ") + std::strerror(error) : std::string());
        return 1;
    }
    written = bytes.size();
    return 0;
}
