#pragma once
// The boundary-scan chain between the cable's TDI and TDO: its members in chain order (index 0
// nearest TDO), the target among them (the device whose pins reach the flash, described by
// `device`: one drive and one capture entry per boundary cell, cell 0 first), and the
// instruction and data scans of the whole chain through the attached cable. An instruction
// scan shifts the target's opcode and all ones (BYPASS) for every other member; a data scan
// shifts the target's boundary register and one bypass bit per other member, in chain order.
// With one member (every FCD file without chain keys) the scans are exactly the target's own.
//
// Bit order: bit i of a scan is the i-th shifted, and ends at position i from TDO; member 0's
// register comes first, the target's cell 0 first within its register.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cable/ChainFraming.h"
#include "cable/JtagTap.h"
#include "chain/ChainLayout.h"
#include "chain/ExpectedMember.h"
#include "device/BsdlDevice.h"

class JtagCable;
class ScanRecorder;
struct DetectedChain;

class ScanChain {
public:
    static constexpr int kMaxCells = BsdlDevice::kMaxCells;

    BsdlDevice device;  // the target's description
    std::vector<int>& captureBits{device.CaptureBits()};  // 0 or 1 per cell, last capture
    std::vector<int>& driveBits{device.DriveBits()};      // shifted in as 1 when non-zero
    int status = 0;       // result of the last AddDevice or CheckDevice
    int totalCells = 0;   // cells of the target added successfully (entries of both vectors)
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

    // Every device on the chain, 0 nearest TDO, the target at `position` (filled by SetupChain).
    std::vector<ExpectedMember> members;
    int position = 0;
    // Set when the last check printed the chain the cable shows.
    bool detectionShown = false;

    bool Single() const { return members.size() <= 1; }
    // The other members of `layout` (their BSDL files read, each with its result line) and the
    // target as the chain's members. 0, or the failing reader's result.
    int SetupMembers(const ChainLayout& layout, const std::string& targetPath);

    // The cable the scans go through (not owned; null: the scans do nothing).
    void Attach(JtagCable* cable);
    JtagCable* Cable() const { return cable; }
    // The attached cable's recording side (null for a cable that drives a board).
    ScanRecorder* Recorder() const { return recorder; }
    // Where the target sits in the chain's scans (for a recording cable's header and trailer).
    ChainFraming Framing() const;
    // For a recording cable: the next captured data scan must show `level` at the target's cell
    // `cell`. Collected until that scan, which hands them on; other cables never get them.
    void ExpectCell(int cell, int level);
    JtagTap* Tap() { return tap.get(); }

    // --- walks of the whole chain (each starts and ends in Select-DR-Scan)
    void PulseTrst();
    void ResetTap();
    // The TAP left in Test-Logic-Reset and the cable's lines released.
    void Release();
    // The tool pauses: through the cable when there is one.
    void Pause(int ms);
    // Instruction scan: the target's `opcode`, all ones for the others. With the target alone
    // it returns the bits its register shifted out (flushes the cable); with more members
    // nothing is captured and it returns 0.
    uint32_t ScanIr(uint32_t opcode);
    // Bits of a data scan: the target's cells and one bypass bit per other member.
    int DrLength() const;
    // Data scan of the target's drive entries, without capture.
    void ScanDr();
    // ScanDr, then at least `microseconds` in Run-Test/Idle before Select-DR-Scan (and at
    // least `toSecondUs` to the second scan's update, see JtagTap).
    void ScanDrThenIdle(int microseconds, int toSecondUs = 0);
    // Data scan that fills the target's capture entries (flushes the cable).
    void ScanDrCapture();
    // Data scan whose captured bits (DrLength() of them, packed) land in `slot` at the cable's
    // next Flush; LoadCapture then copies the target's part into its capture entries. `slot`
    // must stay in place until then.
    void QueueCapture(std::vector<uint8_t>& slot);
    void LoadCapture(const std::vector<uint8_t>& slot);

    // Reads the ID register and compares it with the expected code: 0 on a match or when no
    // code is known, 1 on a mismatch. With more members every member's code and the total
    // instruction length are checked. The cable is released afterwards.
    int CheckDevice();
    // Reads what the cable shows: ID codes after Test-Logic-Reset and the total instruction
    // length; prints it with the FCD lines that describe it. The cable is released afterwards.
    void ShowDetectedChain();

    int LoadSafeValues() { return device.LoadSafeValues(); }
    int Dump() { return device.Dump(); }

private:
    // Reads another member's BSDL file; the failure text as AddDevice prints it.
    int ReadMember(const std::string& path, BsdlDevice& member);
    int CheckMembers();
    // Test-Logic-Reset, a data scan of `idBits` ones read for at most `maxDevices` devices, the
    // instruction flush, release.
    void Detect(int maxDevices, int idBits, DetectedChain& seen);
    int TotalIrLength() const;
    // Position of the target's cell 0 in a data scan.
    int TargetOffset() const;
    void PackDrive();

    // Tells the recorder what the next captured scan of `count` bits must read (packed bits).
    void ExpectCapture(const std::vector<uint8_t>& bits, const std::vector<uint8_t>& mask, int count);
    // The expected reading of Detect's ID scan (told to the recorder) and of its instruction
    // flush of the bits `flush` (returned), from the members.
    void ExpectDetect(int idBits, const std::vector<uint8_t>& flush, std::vector<uint8_t>& irBits,
                      std::vector<uint8_t>& irMask);

    JtagCable* cable = nullptr;
    ScanRecorder* recorder = nullptr;
    std::unique_ptr<JtagTap> tap;
    // The expectation of the next captured data scan (recording cables only).
    std::vector<uint8_t> expectBits, expectMask;
    bool expecting = false;
    std::vector<uint8_t> driveScan;    // packed drive bits of the next data scan
    std::vector<uint8_t> captureScan;  // packed captured bits of ScanDrCapture
    std::vector<uint8_t> irScan;       // packed instruction bits
};
