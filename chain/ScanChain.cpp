/*
 * Drives the scans of a boundary-scan chain and keeps the target's cells apart from the bypass
 * bits of the other members. AddDevice or SetupChain fills the description and Attach supplies the
 * cable; until then the scans return without doing anything. Outgoing data runs from the device's
 * drive entries through PackDrive into packed bytes and on to the tap. Captured data comes back
 * through a slot that QueueCapture prepares, the cable's flush fills and LoadCapture unpacks, in
 * that order. The number of members and the target's position set the length and offset used in
 * all of these.
 */
#include "chain/ScanChain.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/Console.h"
#include "bsdl/NormaliseBsdl.h"
#include "bsdl/ReadBsdlFile.h"
#include "cable/JtagCable.h"
#include "cable/ScanRecorder.h"
#include "chain/ChainLayout.h"
#include "platform/InputFile.h"
#include "platform/Pause.h"

namespace {
// Bit 0 is the lowest bit of byte 0; bit 10 is bit 2 of byte 1. The index is not checked, so the
// buffer must have been sized for it beforehand.
void SetBit(std::vector<uint8_t>& bits, int i, bool value) {
    const auto byte = static_cast<size_t>(i / 8);
    const auto mask = static_cast<uint8_t>(1u << (i % 8));
    if (value)
        bits[byte] |= mask;
    else
        bits[byte] &= static_cast<uint8_t>(~mask);
}
// Bits past the end read as 0, so a slot that is too short gives zeros instead of an access out of
// range.
bool GetBit(const std::vector<uint8_t>& bits, int i) {
    const auto byte = static_cast<size_t>(i / 8);
    return byte < bits.size() && ((bits[byte] >> (i % 8)) & 1) != 0;
}
// Rounds up to whole bytes: 8 bits take 1 byte, 9 take 2. A negative count gives 0.
size_t Bytes(int bits) { return (static_cast<size_t>(bits > 0 ? bits : 0) + 7) / 8; }

// ": <reason> " when the file cannot be opened for reading or is no BSDL file the reader takes
// (a FIFO or device, a file above the reader's limit), else nothing.
std::string FileReason(const std::string& path) {
    // Comes before the file is opened, because opening a FIFO for reading can block until a writer
    // appears.
    const std::string problem = InputFileProblem(path, kMaxBsdlBytes);
    if (!problem.empty()) return ": " + problem + " ";
    std::error_code error;
    // Needs its own test, since on some platforms fopen opens a directory for reading without an
    // error. The error_code form keeps the test from throwing.
    if (std::filesystem::is_directory(path, error)) return std::string(": ") + std::strerror(EISDIR) + " ";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::string(": ") + std::strerror(errno) + " ";
    std::fclose(file);
    return {};
}
}  // namespace

int ScanChain::AddDevice(const std::string& path) {
    // Reading replaces the device and its vectors: whatever the chain held is gone.
    totalCells = 0;
    // Cleared before the read, so a failed read leaves an empty chain and not the old members
    // around a new target.
    deviceCount = 0;
    members.clear();
    position = 0;
    int line = 0;
    const int result = ReadBsdlFile(path, device, nullptr, &line);
    if (result == 0) {
        // Every scan shifts totalCells entries of the device's vectors.
        totalCells = static_cast<int>(device.DriveBits().size());
        deviceCount = 1;
    } else {
        PrintMessage("Get BSDL ERROR !", 0);
        PrintMessage(" - " + path + FileReason(path), 0);
        // Where the reader stopped, when it could read the file at all.
        if (line > 0) PrintMessage(", line " + std::to_string(line), 0);
    }
    status = result;
    return result;
}

// Works on the caller's object and leaves the chain and `status` alone, unlike AddDevice.
int ScanChain::ReadMember(const std::string& path, BsdlDevice& member) {
    const int result = ReadBsdlFile(path, member, nullptr);
    if (result != 0) {
        PrintMessage("Get BSDL ERROR !", 0);
        PrintMessage(" - " + path + FileReason(path), 0);
    }
    return result;
}

int ScanChain::SetupChain(const std::string& bsdlPath, const ChainLayout& layout) {
    PrintMessage("\n[Setup Scan Chain]\n", 0);
    PrintMessage("Parse BSDL file ", 0);
    PrintMessage(bsdlPath, 0);
    PrintMessage(" ... ", 0);
    // Has to run before SetupMembers, because it clears the member list and the position.
    const int result = AddDevice(bsdlPath);
    // Also ends the line that AddDevice leaves open after a failure.
    PrintMessage(result == 0 ? "OK\n" : "Failed\n", 0);
    if (result != 0) return status;
    status = SetupMembers(layout, bsdlPath);
    return status;
}

// The chain keeps a plain pointer, so the cable must stay alive until another one, or null, is
// attached. Null also drops the recorder and the tap, which turns the scans off.
void ScanChain::Attach(JtagCable* newCable) {
    cable = newCable;
    recorder = cable != nullptr ? cable->Recorder() : nullptr;
    tap = cable != nullptr ? std::make_unique<JtagTap>(*cable) : nullptr;
}

ChainFraming ScanChain::Framing() const {
    ChainFraming framing;
    framing.targetIr = device.instructionLength;
    framing.targetDr = totalCells;
    if (Single()) return framing;
    // "Before" means nearer TDO. With instruction lengths 6, 8 and 4 and the target at place 1,
    // there are 6 instruction bits and 1 data bit before it, 4 and 1 after it.
    for (size_t k = 0; k < members.size(); ++k) {
        const int length = members[k].irLength > 0 ? members[k].irLength : 0;
        if (static_cast<int>(k) < position) {
            framing.irBefore += length;
            ++framing.drBefore;
        } else if (static_cast<int>(k) > position) {
            framing.irAfter += length;
            ++framing.drAfter;
        }
    }
    return framing;
}

void ScanChain::ExpectCell(int cell, int level) {
    if (recorder == nullptr || cell < 0 || cell >= totalCells) return;
    // The first expectation since the last captured scan starts from an all-zero mask, so cells
    // nobody asked about are not compared.
    if (!expecting) {
        expectBits.assign(Bytes(DrLength()), 0);
        expectMask.assign(Bytes(DrLength()), 0);
        expecting = true;
    }
    // Expectations use positions in the whole scan: with the target at place 2, cell 5 is bit 7.
    const int at = TargetOffset() + cell;
    SetBit(expectBits, at, level != 0);
    SetBit(expectMask, at, true);
}

void ScanChain::ExpectCapture(const std::vector<uint8_t>& bits, const std::vector<uint8_t>& mask, int count) {
    if (recorder != nullptr) recorder->ExpectNextCapture(bits.data(), mask.data(), count);
}

void ScanChain::PulseTrst() {
    if (cable != nullptr) cable->PulseTrst();
}

void ScanChain::ResetTap() {
    if (tap) tap->ResetTap();
}

void ScanChain::Release() {
    if (cable != nullptr) cable->Release();
}

void ScanChain::Pause(int ms) {
    if (cable != nullptr)
        cable->Pause(ms);
    else
        PauseMs(ms);
}

uint32_t ScanChain::ScanIr(uint32_t opcode) {
    if (!tap) return 0;
    if (Single()) return tap->ScanIr(device.instructionLength, opcode);
    // Every member's register in chain order, each least significant bit first: the target's
    // opcode, all ones elsewhere. Nothing is read back.
    irScan.assign(Bytes(TotalIrLength()), 0);
    int at = 0;
    for (size_t k = 0; k < members.size(); ++k) {
        const int length = members[k].irLength > 0 ? members[k].irLength : 0;
        const bool isTarget = static_cast<int>(k) == position;
        // With lengths 6 and 4, the target at place 1 and opcode 2, bits 0 to 5 are ones and of
        // bits 6 to 9 only bit 7 is set. The test for b < 32 avoids an undefined shift; target
        // bits from 32 on are 0.
        for (int b = 0; b < length; ++b)
            SetBit(irScan, at + b, isTarget ? b < 32 && ((opcode >> b) & 1u) != 0 : true);
        at += length;
    }
    tap->ScanIrBits(at, irScan.data(), nullptr);
    return 0;
}

int ScanChain::TargetOffset() const {
    // Every member before the target holds one bypass bit.
    return Single() ? 0 : position;
}

// Three members and a target of 100 cells give 102 bits.
int ScanChain::DrLength() const {
    const int others = Single() ? 0 : static_cast<int>(members.size()) - 1;
    return totalCells + others;
}

// Runs anew before each data scan, so changes to the drive entries take effect with the next one.
// The bypass positions of the other members stay 0.
void ScanChain::PackDrive() {
    const int length = DrLength();
    driveScan.assign(Bytes(length), 0);
    const int offset = TargetOffset();
    const std::vector<int>& drive = device.DriveBits();
    const int cells = std::min<int>(totalCells, static_cast<int>(drive.size()));
    for (int i = 0; i < cells; ++i)
        if (drive[static_cast<size_t>(i)] != 0) SetBit(driveScan, offset + i, true);
}

void ScanChain::ScanDr() {
    if (!tap) return;
    PackDrive();
    tap->ScanDrBits(DrLength(), driveScan.data(), nullptr);
}

void ScanChain::ScanDrThenIdle(int microseconds, int toSecondUs) {
    if (!tap) return;
    PackDrive();
    tap->ScanDrBitsThenIdle(DrLength(), driveScan.data(), microseconds, toSecondUs);
}

void ScanChain::QueueCapture(std::vector<uint8_t>& slot) {
    if (!tap) return;
    PackDrive();
    const int length = DrLength();
    // Sized before the scan is queued, since the cable writes through this pointer later; resizing
    // the slot in between could move its memory.
    slot.assign(Bytes(length), 0);
    // The recorder must hear of the expectation before the scan it belongs to. It is used once,
    // and the next ExpectCell starts a new one.
    if (expecting) {
        ExpectCapture(expectBits, expectMask, length);
        expecting = false;
    }
    tap->ScanDrBits(length, driveScan.data(), length > 0 ? slot.data() : nullptr);
}

// Drops the bypass bits: with the target at place 2, cell 0 comes from bit 2 of the slot.
void ScanChain::LoadCapture(const std::vector<uint8_t>& slot) {
    std::vector<int>& capture = device.CaptureBits();
    const int offset = TargetOffset();
    const int cells = std::min<int>(totalCells, static_cast<int>(capture.size()));
    for (int i = 0; i < cells; ++i) capture[static_cast<size_t>(i)] = GetBit(slot, offset + i) ? 1 : 0;
}

void ScanChain::ScanDrCapture() {
    if (!tap) return;
    QueueCapture(captureScan);
    // The slot holds only zeros until the flush, so loading it earlier would clear the capture
    // entries. The cable is not null here, because Attach sets it together with the tap.
    if (DrLength() > 0) cable->Flush();
    LoadCapture(captureScan);
}

int ScanChain::CheckDevice() {
    PrintMessage("\n[Check Device ID]\n", 0);
    if (!Single()) return CheckMembers();
    PulseTrst();
    ResetTap();
    // Without an IDCODE instruction the opcode is all ones, which loads BYPASS.
    ScanIr(device.idcodeOpcode);
    PrintMessage("Get ID Register ... ", 0);
    // A zero mask leaves nothing to compare, so no expectation is recorded. It has to be given
    // before the ID scan below.
    if (recorder != nullptr && device.idMask != 0) {
        std::vector<uint8_t> code(4), mask(4);
        for (size_t i = 0; i < 4; ++i) {
            // Lowest byte first, matching the shift order: 0x0362D093 becomes 93, D0, 62, 03.
            code[i] = static_cast<uint8_t>(device.idCode >> (8 * i));
            mask[i] = static_cast<uint8_t>(device.idMask >> (8 * i));
        }
        ExpectCapture(code, mask, 32);
    }
    const uint32_t id = tap ? tap->ReadIdCode(32) : 0;
    status = device.CheckIdCode(id);
    // Runs whether or not the code matched, so a mismatch does not leave the cable driving its
    // lines.
    Release();
    return status;
}
