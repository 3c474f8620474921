#pragma once
// The boundary-scan chain between the cable's TDI and TDO: one drive and one capture entry per
// boundary cell (index = position in the shift, cell 0 first), the number of cells every data
// scan moves, and the description of the device on it.
#include <array>
#include <cstdint>
#include <string>

#include "device/BsdlDevice.h"

class JtagPort;

class ScanChain {
public:
    static constexpr int kMaxCells = BsdlDevice::kMaxCells;

    std::array<int, kMaxCells> captureBits{};  // 0 or 0x10 per cell, from the last capturing scan
    std::array<int, kMaxCells> driveBits{};    // shifted in as 1 when non-zero
    int status = 0;       // result of the last AddDevice or CheckDevice
    int totalCells = 0;   // cells of the devices added successfully
    int deviceCount = 0;  // devices added successfully
    BsdlDevice device;

    ScanChain() = default;
    ScanChain(const ScanChain&) = delete;
    ScanChain& operator=(const ScanChain&) = delete;
    virtual ~ScanChain() = default;

    // Reads the BSDL file at `path` into `device` and appends its cells at the end of the chain.
    // 0 on success, else the reader's non-zero result, or 1 when the chain would exceed
    // kMaxCells cells. The failure line is left open for the caller to end.
    int AddDevice(const std::string& path);
    // AddDevice for the BSDL file the FCD file names, with its heading and result line.
    int SetupChain(const std::string& bsdlPath);
    // Reads the ID register through `port` and compares it with the expected code: 0 on a
    // match or when no code is known, 1 on a mismatch. The cable is released afterwards.
    int CheckDevice(JtagPort& port);

    int LoadSafeValues() { return device.LoadSafeValues(); }
    int Dump() { return device.Dump(); }
};
