#pragma once
// Bit-banged JTAG cable on a PC parallel port, and the TAP sequences built on single clock steps.
// Data register: bit 0 TCK, bit 1 TMS, bit 2 TRST (active low), bit 6 TDI; TDO on status bit 4.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/PortIo.h"

class ScanCablePortIo;

class JtagPort {
public:
    JtagPort() = default;
    JtagPort(const JtagPort&) = delete;
    JtagPort& operator=(const JtagPort&) = delete;
    virtual ~JtagPort();

    // The port back end the next Open opens (the cable factory makes it from the settings);
    // a back end set before is closed and dropped. A ScanCablePortIo brings a cable with its
    // own shift engine: the TAP sequences then run on that cable, along the same TMS paths.
    void SetPortIo(std::unique_ptr<PortIo> io);

    // Opens the back end; the cable addresses its port at the standard base 0x378. Returns 0,
    // or 1 after printing the reason when the port cannot be had.
    int Open(int resetOption);
    // Gives the back end's port back. Safe to call more than once.
    void Close();
    bool IsOpen() const { return open; }

    int ClockTap(int tdi, int tms, int finishLow, int sampleTdo);
    void PulseTrst();
    void ResetTap();
    uint32_t ShiftBits(int count, uint32_t value);
    uint32_t ScanIr(int length, uint32_t opcode);
    // One data-register scan of `count` cells from Select-DR-Scan back to it: cell i shifts in
    // as 1 when drive[i] is non-zero (null: all zeros), and with `capture` its captured level
    // is stored there as 0 or 1.
    void ScanDr(int count, const int* drive, int* capture);
    // ScanDr without capture whose way back to Select-DR-Scan passes Run-Test/Idle and stays
    // there for at least `microseconds`: idle clocks in the stream on a cable with its own
    // shift engine, one TCK step per microsecond here (each at least two port writes).
    void ScanDrThenIdle(int count, const int* drive, int microseconds);
    // An instruction scan of any length, from and back to Select-DR-Scan: `drive` entries
    // shifted in (non-zero as 1), first entry first; `capture`, when given, receives what comes
    // out (0 or 1), first bit first.
    void ScanIrBits(int count, const int* drive, int* capture);
    uint32_t ReadIdCode(int count);
    void Release();
    int ResetControl(int value);

    PortIo* Io() { return io.get(); }

    // A board reset line, which this cable lacks. When set, Open hands it its reset option
    // (atOpen true) and ResetControl its value; the cable itself changes no port line for them.
    std::function<void(int value, bool atOpen)> resetHook;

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

    std::unique_ptr<PortIo> io;
    // The back end when it is a scan-level cable: the TAP sequences run on it.
    ScanCablePortIo* scan = nullptr;
    bool open = false;
    std::vector<uint8_t> tdoLevels;  // queued TDO reads of one scan
};
