// The chain of several members: instruction and data scans with BYPASS around the target, the
// check of every member's ID code and of the total instruction length, and the detection of what
// the cable shows.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "base/Console.h"
#include "cable/JtagTap.h"
#include "chain/ChainDetection.h"
#include "chain/ChainLayout.h"
#include "chain/CheckChain.h"
#include "chain/ScanChain.h"

namespace {

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// Any non-zero sample becomes exactly 1, giving the detection parsers one byte per bit.
std::vector<uint8_t> Levels(const std::vector<int>& captured) {
    std::vector<uint8_t> bits(captured.size());
    for (size_t i = 0; i < captured.size(); ++i) bits[i] = captured[i] != 0 ? 1 : 0;
    return bits;
}

}  // namespace

// Copies what it needs from `device`, so AddDevice must have succeeded first and a later change to
// the device does not reach the member list.
int ScanChain::SetupMembers(const ChainLayout& layout, const std::string& targetPath) {
    members.clear();
    position = 0;
    ExpectedMember target;
    target.key = "Device";
    target.value = targetPath;
    target.target = true;
    target.fromBsdl = true;
    target.irLength = device.instructionLength;
    // A mask of 0 leaves no bit to compare, which is the same as having no ID code.
    target.idKnown = device.idMask != 0;
    target.idCode = device.idCode;
    target.idMask = device.idMask;
    if (layout.Single()) {
        members.push_back(target);
        return 0;
    }
    position = layout.position;
    for (const ChainMemberEntry& entry : layout.members) {
        if (entry.target) {
            members.push_back(target);
            continue;
        }
        ExpectedMember member;
        member.key = entry.key;
        member.value = entry.value;
        if (entry.bsdlPath.empty()) {
            // The mask keeps its default of all ones here, so an ID code typed in the FCD file is
            // compared in all 32 bits.
            member.irLength = entry.irLength;
            member.idKnown = entry.idGiven;
            member.idCode = entry.idCode;
        } else {
            PrintMessage("Parse BSDL file " + entry.bsdlPath + " (" + entry.key + ") ... ", 0);
            // The description lives only for this block; the instruction length and the ID fields
            // are all that is kept of it.
            auto other = std::make_unique<BsdlDevice>();
            const int result = ReadMember(entry.bsdlPath, *other);
            if (result != 0) {
                PrintMessage("Failed\n", 0);
                // Dropping the members gathered so far keeps a half-built chain from being
                // scanned.
                members.clear();
                return result;
            }
            PrintMessage("OK\n", 0);
            member.fromBsdl = true;
            member.irLength = other->instructionLength;
            member.idKnown = other->idMask != 0;
            member.idCode = other->idCode;
            member.idMask = other->idMask;
        }
        members.push_back(member);
    }
    return 0;
}

// Members of 6 and 8 bits give 14, the length ScanIr uses to size its buffer.
int ScanChain::TotalIrLength() const {
    int total = 0;
    for (const ExpectedMember& member : members) total += member.irLength;
    return total;
}

void ScanChain::Detect(int maxDevices, int idBits, DetectedChain& seen) {
    seen = DetectedChain();
    if (!tap) return;
    PulseTrst();
    ResetTap();  // Select-DR-Scan, every data register IDCODE or BYPASS
    std::vector<int> ones(static_cast<size_t>(idBits), 1);
    std::vector<int> out(static_cast<size_t>(idBits), 0);
    const std::vector<uint8_t> flush = IrFlushBits(kIrFlushFill);
    std::vector<uint8_t> irBits, irMask;
    if (Recorder() != nullptr) ExpectDetect(idBits, flush, irBits, irMask);
    tap->ScanDr(idBits, ones.data(), out.data());
    ParseIdScan(Levels(out), maxDevices, seen);
    if (seen.fault.empty()) {
        std::vector<int> in(flush.begin(), flush.end());
        out.assign(in.size(), 0);
        if (Recorder() != nullptr) ExpectCapture(irBits, irMask, static_cast<int>(flush.size()));
        tap->ScanIrCells(static_cast<int>(in.size()), in.data(), out.data());  // ends with BYPASS loaded
        ParseIrFlush(Levels(out), kIrFlushFill, seen);
    }
    Release();
}

void ScanChain::ExpectDetect(int idBits, const std::vector<uint8_t>& flush, std::vector<uint8_t>& irBits,
                             std::vector<uint8_t>& irMask) {
    // The ID scan: after Test-Logic-Reset a member with a known ID code shows it (its care bits),
    // one without a known code is taken for a BYPASS bit (0, not checked: it may have an IDCODE
    // register after all), after which nothing more is sure;
    // past the last member the ones shifted in come back.
    const auto put = [](std::vector<uint8_t>& bits, int at, bool value) {
        if (value) bits[static_cast<size_t>(at / 8)] |= static_cast<uint8_t>(1u << (at % 8));
    };
    const size_t idBytes = (static_cast<size_t>(idBits) + 7) / 8;
    std::vector<uint8_t> bits(idBytes, 0), mask(idBytes, 0);
    int at = 0;
    bool sure = true;
    for (const ExpectedMember& member : members) {
        const int length = member.idKnown ? 32 : 1;
        for (int b = 0; b < length && at + b < idBits; ++b) {
            const bool value = member.idKnown && ((member.idCode >> b) & 1u) != 0;
            put(bits, at + b, value);
            put(mask, at + b, sure && member.idKnown && ((member.idMask >> b) & 1u) != 0);
        }
        at += length;
        sure = sure && member.idKnown;
    }
    for (; at < idBits; ++at) {
        put(bits, at, true);
        put(mask, at, sure);
    }
    // The ones that follow are read as ones, so that the parse ends the chain there.
    ExpectCapture(bits, mask, idBits);
    // The instruction flush: each register captures ...01 in its lowest bits, then the bits
    // shifted in come back after the total length.
    const int flushBits = static_cast<int>(flush.size());
    const size_t flushBytes = (flush.size() + 7) / 8;
    irBits.assign(flushBytes, 0);
    irMask.assign(flushBytes, 0);
    at = 0;
    for (const ExpectedMember& member : members) {
        if (member.irLength > 0 && at < flushBits) {
            put(irBits, at, true);
            put(irMask, at, true);
        }
        if (member.irLength > 1 && at + 1 < flushBits) put(irMask, at + 1, true);
        at += member.irLength > 0 ? member.irLength : 0;
    }
    for (int i = 0; at + i < flushBits; ++i) {
        put(irBits, at + i, flush[static_cast<size_t>(i)] != 0);
        put(irMask, at + i, true);
    }
}

int ScanChain::CheckMembers() {
    detectionShown = false;
    PrintMessage("Get ID Register ... ", 0);
    // One device more than described is read, and 32 bits past it, so that an extra one shows;
    // a chain longer still shows as at least that many devices.
    DetectedChain seen;
    const int described = static_cast<int>(members.size());
    const int read = described + 1;
    Detect(read, IdScanLength(read), seen);
    // With 3 members described, 4 devices are read. If all 4 are found and the end is not in
    // sight, the scan still proves the chain too long, so the fault is dropped and CheckChain can
    // judge the devices instead.
    if (!seen.devicesComplete && static_cast<int>(seen.devices.size()) == read) seen.fault.clear();
    std::string message;
    status = CheckChain(members, seen, message);
    if (status != 0) {
        PrintMessage(message + " !\n", 0);
        // Scans the cable a second time with the larger device limit, because the scan above
        // stopped one device past the description. It leaves `status` as CheckChain set it.
        ShowDetectedChain();
        return status;
    }
    PrintMessage(std::to_string(members.size()) + " devices\n", 0);
    for (size_t k = 0; k < members.size(); ++k) {
        const ExpectedMember& member = members[k];
        // The index is valid because CheckChain returns 0 only when the number of devices agrees.
        const DetectedDevice& found = seen.devices[k];
        std::string line = " Member " + std::to_string(k) + " (" + member.Label() + ") ... ";
        // The code printed is the expected one, so bits outside the mask may differ from what the
        // device sent.
        if (member.idKnown)
            line += "ID Code Correct " + Hex(member.idCode);
        else if (found.hasId)
            line += "ID code " + Hex(found.idCode) + ", none expected";
        else
            line += "NO ID code available";
        PrintMessage(line + "\n", 0);
    }
    PrintMessage("Chain Instruction Length ... " + std::to_string(seen.irLength) + " bits\n", 0);
    return 0;
}

// Prints a description even after a failed or empty detection, and works from a fresh scan, so it
// does not depend on an earlier check. CheckMembers clears `detectionShown` at its start, so the
// flag then tells whether that check came this far.
void ScanChain::ShowDetectedChain() {
    PrintMessage("\n[Detect Scan Chain]\n", 0);
    DetectedChain seen;
    Detect(kDetectMaxDevices, IdScanLength(kDetectMaxDevices), seen);
    PrintMessage(DescribeDetectedChain(members, seen), 0);
    detectionShown = true;
}
