#pragma once
// The one object that ties the tool together: it owns the FCD settings, the cable, the scan
// chain with its device description, and the flash pin map. Constructed before main, torn down
// after main returns, whatever the outcome.
#include <cstdint>
#include <string>

#include "cable/JtagPort.h"
#include "device/ScanChain.h"
#include "flash/FlashPinMap.h"
#include "setup/FlashConfig.h"

class FlashProgrammer {
public:
    FlashProgrammer() = default;
    FlashProgrammer(const FlashProgrammer&) = delete;
    FlashProgrammer& operator=(const FlashProgrammer&) = delete;
    // Teardown: pauses 100 ms, reset-control bit 1, pauses 100 ms, reset-control bit 0. It runs
    // whether or not Setup ran or succeeded, and touches neither the TAP nor the flash.
    ~FlashProgrammer();

    // Readies the programmer for a command: FCD file, scan chain, pin map, cable. Returns 0
    // when ready, otherwise the non-zero status of the first failing step, which printed its
    // reason.
    int Setup(const std::string& fcdPath);
    // The first step of every command: 0 when the device's ID code matches (or none is known),
    // 1 when it does not.
    int CheckDevice();
    // 1 when the cable's back end has lost its board (a remote one first confirms every
    // request sent so far), else 0. The cable's callers ignore results, so a command asks this
    // where it ends.
    int CableFailed();
    // The end of every run that opened the cable: makes the back end keep what it holds (the
    // simulated board saves its flash image). 0, or 1 after printing why it could not.
    int PersistCable();

    // Flash operations on byte ranges (start and length in bytes); 0 on success, 1 on failure.
    // A cable whose back end fails stops them at the next word (or block): they return 1.
    int ReadFlash(uint8_t* buffer, int start, int length);
    int BlankCheck(int start, int length);
    // `careMask`, when given, holds one byte per data byte: only its set bits are compared.
    int VerifyFlash(const uint8_t* data, int start, int length,
                    const uint8_t* careMask = nullptr);
    int WriteFlash(const uint8_t* data, int start, int length);
    int EraseFlash(int start, int length);
    // Steps the operations share: the range check, entering EXTEST with the read set-up at
    // word `firstWord` (or the write set-up), leaving it, and the progress display.
    int CheckRange(int start, int length);
    int EnterExtest(bool readSetup, uint32_t firstWord);
    int LeaveExtest();
    void ShowProgress(int percent);

    FlashConfig config;
    JtagPort cable;
    ScanChain chain;
    FlashPinMap pinMap;
};

extern FlashProgrammer flashProgrammer;
