#pragma once
// Reading a chain from the bits it shifts out. After Test-Logic-Reset each device's data register
// is IDCODE (32 bits, bit 0 set) or BYPASS (1 bit, 0); shifting ones through it yields the
// devices one after the other and then ones only. Every instruction register captures ...01 in
// its lowest bits; filling the registers with ones, then shifting a single 0 followed by ones
// measures the total length (the clocks the 0 takes to come out) and leaves every register
// holding all ones, BYPASS, for the Update-IR that ends the scan.
#include <cstdint>
#include <vector>

#include "chain/ChainLayout.h"
#include "chain/DetectedChain.h"

// Longest chain a scan reads: devices, and instruction bits in all.
constexpr int kDetectMaxDevices = ChainLayout::kMaxMembers;
constexpr int kIrFlushFill = 32 * ChainLayout::kMaxMembers;

// Data-scan length that reads `devices` ID codes and 32 bits past them.
constexpr int IdScanLength(int devices) { return 32 * (devices + 1); }

// Fills chain.devices (and devicesComplete, or fault) from the TDO bits of a data scan of ones
// made right after Test-Logic-Reset, first bit first. At most `maxDevices` are read.
void ParseIdScan(const std::vector<uint8_t>& tdo, int maxDevices, DetectedChain& chain);

// The TDI bits of the instruction scan that measures the total length: `fill` ones, one 0,
// `fill` ones.
std::vector<uint8_t> IrFlushBits(int fill);
// Fills chain.irLength and chain.irCapture (or fault) from the TDO bits of that scan.
void ParseIrFlush(const std::vector<uint8_t>& tdo, int fill, DetectedChain& chain);
