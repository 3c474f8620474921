#pragma once
// A hand-built board for the simulator's tests, driven through the PortIo interface with the
// same port traffic as the tool's cable: clock steps of two or three data-register writes, TDO
// read from the status register between the falling and the rising write.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sim/SimBoard.h"
#include "sim/SimPortIo.h"

// Cable sequences over a PortIo, as the tool's cable makes them.
class RigCable {
public:
    explicit RigCable(PortIo& port) : io(port) {}

    int ClockTap(int tdi, int tms, int finishLow, int sampleTdo) {
        const uint8_t v = static_cast<uint8_t>(0x04 | (tdi ? 0x40 : 0) | (tms ? 0x02 : 0));
        io.Write(0x378, v);
        int result = sampleTdo ? (io.Read(0x379) & 0x10) : 0;
        io.Write(0x378, static_cast<uint8_t>(v | 0x01));
        if (finishLow) io.Write(0x378, v);
        return result;
    }
    void Navigate(int tms) { ClockTap(0, tms, 1, 1); }
    void PulseTrst() {
        io.Write(0x378, 0x04);
        io.Write(0x378, 0x00);
        io.Write(0x378, 0x04);
        io.Pause(1);
    }
    void ResetTap() {
        for (int i = 0; i < 8; ++i) ClockTap(1, 1, 1, 1);
        io.Pause(1);
        Navigate(0);
        Navigate(1);
    }
    uint32_t ShiftBits(int count, uint32_t value) {
        uint32_t result = 0;
        const uint32_t top = count > 0 ? 1u << (count - 1) : 0;
        for (int i = 0; i < count; ++i) {
            result >>= 1;
            const bool last = i == count - 1;
            if (ClockTap(value & 1u, last, last, 1)) result |= top;
            value >>= 1;
        }
        return result;
    }
    uint32_t ScanIr(int length, uint32_t opcode) {
        Navigate(1);
        Navigate(0);
        Navigate(0);
        uint32_t out = ShiftBits(length, opcode);
        Navigate(1);
        Navigate(1);
        return out;
    }
    void ScanDr(int count, const int* drive, int* capture) {
        Navigate(0);
        Navigate(0);
        for (int i = 0; i < count; ++i) {
            const bool last = i == count - 1;
            int r = ClockTap(drive[i] != 0, last, last, capture != nullptr);
            if (capture != nullptr) capture[i] = r;
        }
        Navigate(1);
        Navigate(1);
    }
    // The data register path with `count` bits of `value`; returns what came out.
    uint32_t ShiftDr(int count, uint32_t value) {
        Navigate(0);
        Navigate(0);
        uint32_t out = ShiftBits(count, value);
        Navigate(1);
        Navigate(1);
        return out;
    }
    void Release() {
        for (int i = 0; i < 8; ++i) ClockTap(1, 1, 1, 1);
        io.Write(0x378, 0xFB);
    }

private:
    PortIo& io;
};

struct RigOptions {
    int dataWidth = 2;
    int addrWidth = 12;           // 4096 words
    std::string sectors = "400,4,800,2";  // x16: 4 x 1 KiB + 2 x 2 KiB
    bool hasIdcode = true;
    uint32_t unlock1 = 0;         // 0: the default of the width
    uint32_t unlock2 = 0;
    uint32_t eraseTimeMs = 2;
    uint32_t programTimeUs = 20;
    std::vector<uint8_t> memory;  // empty: erased
    std::string imagePath;        // where Close saves the chip (empty: nowhere)
    std::string logPath;          // where Close writes the log (empty: nowhere)
    uint16_t commandSet = 0x0002; // CFI command set of the chip
    int stuckLine = -1;           // broken wiring (see SimBoardConfig)
    int stuckLevel = 0;
    int swapA = -1, swapB = -1;
    std::string openLine;
    uint32_t bufferWords = 0;     // write buffer (0: none)
    uint32_t eraseTimeMaxMs = 0;  // erase-time spread (0: always the typical)
    int64_t failEraseByte = -1;   // a sector that never erases, a word that never programs
    int64_t failProgramByte = -1;
    uint32_t programTimeMaxUs = 0;
    uint32_t finishSpreadUs = 0;  // program and erase end up to this much later, at random
    uint32_t finishSeed = 1;
};

// Device pins of the rig: A0..A11, D0..D15, RD, WR, CS, then one input-only pin; pin i has its
// control cell at 3i, output cell at 3i + 1 and input cell at 3i + 2. CS's driver is enabled by
// a 0 in its control cell, every other by a 1.
class SimRig {
public:
    static constexpr int kAddrPins = 12;
    static constexpr int kDataPins = 16;
    static constexpr int kRd = kAddrPins + kDataPins;
    static constexpr int kWr = kRd + 1;
    static constexpr int kCs = kRd + 2;
    static constexpr int kInputOnly = kRd + 3;
    static constexpr int kPins = kInputOnly + 1;
    static constexpr int kCells = 3 * kPins;
    static constexpr uint32_t kIdCode = 0x0A5B3093;
    static constexpr uint32_t kExtest = 0x0, kSample = 0x1, kIdcodeOp = 0x2, kBypass = 0xF;

    static SimDeviceDescription Device(bool hasIdcode) {
        SimDeviceDescription d;
        d.instructionLength = 4;
        d.extestOpcode = kExtest;
        d.sampleOpcode = kSample;
        d.idcodeOpcode = hasIdcode ? kIdcodeOp : SimDeviceDescription::kNoOpcode;
        d.bypassOpcode = kBypass;
        d.idCode = kIdCode;
        d.boundaryLength = kCells;
        d.safeValues.assign(kCells, 0);
        for (int i = 0; i < kPins; ++i) {
            SimDevicePin pin;
            pin.pinName = "P" + std::to_string(100 + i);
            pin.portName = "IO" + std::to_string(i);
            pin.inputCell = 3 * i + 2;
            if (i != kInputOnly) {
                pin.controlCell = 3 * i;
                pin.outputCell = 3 * i + 1;
                pin.enableValue = i == kCs ? 0 : 1;
            }
            d.safeValues[3 * i] = i == kCs ? 1 : 0;  // every driver off
            d.pins.push_back(pin);
        }
        return d;
    }

    explicit SimRig(RigOptions options = RigOptions()) : opts(std::move(options)) {
        SimBoardConfig config;
        config.flash.dataWidth = opts.dataWidth;
        config.flash.addrWidth = opts.addrWidth;
        config.flash.eraseTimeMs = opts.eraseTimeMs;
        config.flash.programTimeUs = opts.programTimeUs;
        config.flash.commandSet = opts.commandSet;
        config.flash.bufferWords = opts.bufferWords;
        config.flash.eraseTimeMaxMs = opts.eraseTimeMaxMs;
        config.flash.failEraseByte = opts.failEraseByte;
        config.flash.failProgramByte = opts.failProgramByte;
        config.flash.programTimeMaxUs = opts.programTimeMaxUs;
        config.flash.finishSpreadUs = opts.finishSpreadUs;
        config.flash.finishSeed = opts.finishSeed;
        config.stuckLine = opts.stuckLine;
        config.stuckLevel = opts.stuckLevel;
        config.swapLines[0] = opts.swapA;
        config.swapLines[1] = opts.swapB;
        config.openLine = opts.openLine;
        config.flash.unlock1 = opts.unlock1 ? opts.unlock1 : (opts.dataWidth == 1 ? 0xAAA : 0x555);
        config.flash.unlock2 = opts.unlock2 ? opts.unlock2 : (opts.dataWidth == 1 ? 0x555 : 0x2AA);
        std::string reason;
        EXPECT_EQ(ParseSimSectors(opts.sectors, config.flash.SizeBytes(), opts.dataWidth,
                                  config.flash.sectors, reason), 0) << reason;
        for (int k = 0; k < opts.addrWidth && k < kAddrPins; ++k) config.addrPins.push_back(PinName(k));
        for (int j = 0; j < 8 * opts.dataWidth; ++j) config.dataPins.push_back(PinName(kAddrPins + j));
        config.rdPin = PinName(kRd);
        config.wrPin = PinName(kWr);
        config.csPin = "p" + std::to_string(100 + kCs);  // letter case ignored
        std::vector<uint8_t> memory = opts.memory;
        memory.resize(config.flash.SizeBytes(), 0xFF);
        std::unique_ptr<SimBoard> built;
        EXPECT_EQ(BuildSimBoard(config, Device(opts.hasIdcode), memory, built, reason), 0) << reason;
        board = built.get();
        io = std::make_unique<SimPortIo>(std::move(built), opts.imagePath, opts.logPath);
        cable = std::make_unique<RigCable>(*io);
        drive.assign(kCells, 0);
        capture.assign(kCells, 0);
        const SimDeviceDescription device = Device(opts.hasIdcode);
        for (int c = 0; c < kCells; ++c) safe.push_back(device.safeValues[c]);
    }

    static std::string PinName(int pin) { return "P" + std::to_string(100 + pin); }

    // Pin helpers on the drive and capture arrays, as the tool's pins work.
    void Enable(int pin, bool on) { drive[3 * pin] = (pin == kCs) ? !on : on; }
    void Drive(int pin, int level) { drive[3 * pin + 1] = level; }
    int Captured(int pin) const { return capture[3 * pin + 2] ? 1 : 0; }
    void Scan(bool withCapture = true) { cable->ScanDr(kCells, drive.data(), withCapture ? capture.data() : nullptr); }

    // TRST pulse, TAP reset, safe values preloaded under SAMPLE, EXTEST, bus idle.
    void EnterExtest() {
        cable->PulseTrst();
        cable->ResetTap();
        drive = safe;
        cable->ScanIr(4, kSample);
        Scan(false);
        cable->ScanIr(4, kSample);
        cable->ScanIr(4, kExtest);
        for (int pin : {kWr, kRd, kCs}) {
            Enable(pin, true);
            Drive(pin, 1);
        }
        Scan(false);
    }
    void SetAddress(uint32_t address) {
        for (int k = 0; k < kAddrPins; ++k) {
            Enable(k, true);
            Drive(k, (address >> k) & 1u);
        }
    }
    void DataEnable(bool on) {
        for (int j = 0; j < kDataPins; ++j) Enable(kAddrPins + j, on);
    }
    void DriveData(uint32_t word) {
        for (int j = 0; j < kDataPins; ++j) Drive(kAddrPins + j, (word >> j) & 1u);
    }
    uint32_t SampledData() const {
        uint32_t word = 0;
        for (int j = 0; j < 8 * opts.dataWidth; ++j) word |= static_cast<uint32_t>(Captured(kAddrPins + j)) << j;
        return word;
    }
    // One write cycle: address, data and WR low in one scan, WR high in the next.
    void WriteCycle(uint32_t address, uint32_t word) {
        SetAddress(address);
        DataEnable(true);
        DriveData(word);
        Drive(kRd, 1);
        Drive(kCs, 0);
        Drive(kWr, 0);
        Scan(false);
        Drive(kWr, 1);
        Scan(false);
    }
    void Commands(std::initializer_list<std::pair<uint32_t, uint32_t>> cycles) {
        for (auto [address, word] : cycles) WriteCycle(address, word);
    }
    uint32_t U1() const { return opts.unlock1 ? opts.unlock1 : (opts.dataWidth == 1 ? 0xAAA : 0x555); }
    uint32_t U2() const { return opts.unlock2 ? opts.unlock2 : (opts.dataWidth == 1 ? 0x555 : 0x2AA); }
    void Program(uint32_t address, uint32_t word) {
        Commands({{U1(), 0xAA}, {U2(), 0x55}, {U1(), 0xA0}, {address, word}});
    }
    void EraseSector(uint32_t address) {
        Commands({{U1(), 0xAA}, {U2(), 0x55}, {U1(), 0x80}, {U1(), 0xAA}, {U2(), 0x55}, {address, 0x30}});
    }
    // One read cycle: strobes high, then address with RD and CS low, then a capturing scan.
    uint32_t ReadWord(uint32_t address) {
        DataEnable(false);
        Drive(kRd, 1);
        Drive(kCs, 1);
        Scan(false);
        SetAddress(address);
        Drive(kRd, 0);
        Drive(kCs, 0);
        Scan(false);
        Scan(true);
        return SampledData();
    }

    RigOptions opts;
    SimBoard* board = nullptr;
    std::unique_ptr<SimPortIo> io;
    std::unique_ptr<RigCable> cable;
    std::vector<int> drive;
    std::vector<int> capture;
    std::vector<int> safe;
};
