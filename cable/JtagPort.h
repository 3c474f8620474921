#pragma once
// Bit-banged JTAG cable on a PC parallel port, and the TAP sequences built on single clock steps.
// Data register: bit 0 TCK, bit 1 TMS, bit 2 TRST (active low), bit 6 TDI; TDO on status bit 4.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/PortIo.h"
#include "setup/CableConfig.h"

class JtagPort {
public:
    JtagPort() = default;
    JtagPort(const JtagPort&) = delete;
    JtagPort& operator=(const JtagPort&) = delete;
    virtual ~JtagPort();

    // Takes the "Cable" settings; used by the next Open unless a back end was injected.
    void Configure(const CableConfig& config);
    // Uses `io` instead of the back end the settings would make (tests, benchmarks).
    void SetPortIo(std::unique_ptr<PortIo> io);

    // Opens the back end and selects the port at 0x378. Returns 0, or 1 after printing the
    // reason when the port cannot be had.
    int Open(int resetOption);
    // Gives the back end's port back and deselects it. Safe to call more than once.
    void Close();

    int ClockTap(int tdi, int tms, int finishLow, int sampleTdo);
    void PulseTrst();
    void ResetTap();
    uint32_t ShiftBits(int count, uint32_t value);
    uint32_t ScanIr(int length, uint32_t opcode);
    void ScanDr(int count, const int* drive, int* capture);
    // An instruction scan of any length, from and back to Select-DR-Scan: `drive` entries
    // shifted in (non-zero as 1), first entry first; `capture`, when given, receives what comes
    // out (0 or the TDO status bit), first bit first.
    void ScanIrBits(int count, const int* drive, int* capture);
    uint32_t ReadIdCode(int count);
    void Release();
    int ResetControl(int value);

    PortIo* Io() { return io.get(); }

    // A board reset line, which this cable lacks. When set, Open hands it its reset option
    // (atOpen true) and ResetControl its value; the cable itself changes no port line for them.
    std::function<void(int value, bool atOpen)> resetHook;

    int portIndex = -1;
    std::array<uint16_t, 3> dataPort{0x3BC, 0x378, 0x278};
    std::array<uint16_t, 3> controlPort{0x3BE, 0x37A, 0x27A};
    std::array<uint16_t, 3> statusPort{0x3BD, 0x379, 0x279};

    // Longest register ShiftBits and ScanIr accept.
    static constexpr int kMaxShiftBits = 32;

private:
    // One TAP navigation step: TDO is sampled as the Part's sequences do, but the value is
    // dropped, so a queuing back end needs no round trip for it.
    void Navigate(int tdi, int tms);
    // One clock step whose status read (when `target` is given) is queued, not awaited.
    void Step(int tdi, int tms, int finishLow, bool sample, uint8_t* target);
    // Shift-xR to Exit1-xR over `count` bits, as ScanDr and ScanIrBits shift them.
    void ShiftEntries(int count, const int* drive, int* capture);

    CableConfig config;
    std::unique_ptr<PortIo> io;
    bool injected = false;
    std::vector<uint8_t> tdoLevels;  // queued TDO reads of one scan
};
