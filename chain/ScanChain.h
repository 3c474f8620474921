#pragma once
// The boundary-scan chain between the cable's TDI and TDO: the description of the device on it,
// one drive and one capture entry per boundary cell (index = position in the shift, cell 0
// first) and the number of cells every data scan moves, and the other devices on the chain
// (members) around the target, which stay in BYPASS.
#include <cstdint>
#include <string>
#include <vector>

#include "chain/ChainLayout.h"
#include "chain/ExpectedMember.h"
#include "device/BsdlDevice.h"

class JtagPort;
struct DetectedChain;

class ScanChain {
public:
    static constexpr int kMaxCells = BsdlDevice::kMaxCells;

    BsdlDevice device;
    std::vector<int>& captureBits{device.CaptureBits()};  // 0 or 1 per cell, last capture
    std::vector<int>& driveBits{device.DriveBits()};      // shifted in as 1 when non-zero
    int status = 0;       // result of the last AddDevice or CheckDevice
    int totalCells = 0;   // cells of the device added successfully (entries of both vectors)
    int deviceCount = 0;  // devices added successfully (0 or 1)

    ScanChain() = default;
    ScanChain(const ScanChain&) = delete;
    ScanChain& operator=(const ScanChain&) = delete;
    virtual ~ScanChain() = default;

    // Reads the BSDL file at `path` into `device`, whose cells then make the chain. 0 on
    // success, else the reader's non-zero result (the chain is then empty). The failure line
    // is left open for the caller to end.
    int AddDevice(const std::string& path);
    // AddDevice for the BSDL file the FCD file names, with its heading and result line, then
    // the other members of `layout` (none: the target alone).
    int SetupChain(const std::string& bsdlPath, const ChainLayout& layout = ChainLayout());
    // Reads the ID register through `port` and compares it with the expected code: 0 on a
    // match or when no code is known, 1 on a mismatch. The cable is released afterwards.
    int CheckDevice(JtagPort& port);

    // Every device on the chain, 0 nearest TDO, the target at `position` (filled by SetupChain).
    // With one member the scans are those of the target alone; with more, instruction scans
    // shift the target's opcode and all ones (BYPASS) for every other member, and data scans
    // one bypass bit per other member on either side of the target's boundary register.
    std::vector<ExpectedMember> members;
    int position = 0;
    // Set when the last check printed the chain the cable shows.
    bool detectionShown = false;

    bool Single() const { return members.size() <= 1; }
    // The other members of `layout` (their BSDL files read, each with its result line) and the
    // target as the chain's members. 0, or the failing reader's result.
    int SetupMembers(const ChainLayout& layout, const std::string& targetPath);
    // The instruction scan that loads `opcode` into the target (BYPASS elsewhere).
    void ScanIr(JtagPort& port, uint32_t opcode);
    // The data scan of the target's drive vector, its capture vector filled when `capture`.
    void ScanDr(JtagPort& port, bool capture);
    // Reads what the cable shows: ID codes after Test-Logic-Reset and the total instruction
    // length; prints it with the FCD lines that describe it. The cable is released afterwards.
    void ShowDetectedChain(JtagPort& port);

    int LoadSafeValues() { return device.LoadSafeValues(); }
    int Dump() { return device.Dump(); }

private:
    // Reads another member's BSDL file; the failure text as AddDevice prints it.
    int ReadMember(const std::string& path, BsdlDevice& member);
    int CheckMembers(JtagPort& port);
    // Test-Logic-Reset, a data scan of `idBits` ones read for at most `maxDevices` devices, the
    // instruction flush, release.
    void Detect(JtagPort& port, int maxDevices, int idBits, DetectedChain& seen);
    int TotalIrLength() const;
    std::vector<int> scanDrive;    // the padded data scan of several members
    std::vector<int> scanCapture;
};
