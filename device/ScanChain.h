#pragma once
// The boundary-scan chain between the cable's TDI and TDO: the description of the device on it,
// one drive and one capture entry per boundary cell (index = position in the shift, cell 0
// first) and the number of cells every data scan moves. The chain holds one device, so its
// entries are the device's own boundary vectors.
#include <cstdint>
#include <string>
#include <vector>

#include "device/BsdlDevice.h"

class JtagPort;
struct FlashConfig;

class ScanChain {
public:
    static constexpr int kMaxCells = BsdlDevice::kMaxCells;

    BsdlDevice device;
    std::vector<int>& captureBits{device.CaptureBits()};  // 0 or 0x10 per cell, last capture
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
    // AddDevice for the BSDL file the FCD file names, with its heading and result line.
    int SetupChain(const FlashConfig& config);
    // Reads the ID register through `port` and compares it with the expected code: 0 on a
    // match or when no code is known, 1 on a mismatch. The cable is released afterwards.
    int CheckDevice(JtagPort& port);

    int LoadSafeValues() { return device.LoadSafeValues(); }
    int Dump() { return device.Dump(); }
};
