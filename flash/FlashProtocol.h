#pragma once
// What the commands ask of a flash chip, whatever its protocol: read, blank check, verify,
// write and erase of byte ranges, with progress and a stop flag. The parallel NOR flash's
// operations (FlashOperations) and the serial NOR flash's (SpiOperations) implement it.
#include <atomic>

#include "flash/FlashProgress.h"

class FlashProtocol {
public:
    virtual ~FlashProtocol() = default;

    // Where progress goes; an empty callback shows nothing.
    virtual void SetProgress(ProgressCallback callback) = 0;
    // A flag that, once set, stops an operation at its next step (the board left safe).
    virtual void SetStopFlag(const std::atomic<bool>* flag) = 0;

    // Start and length in bytes; 0 on success, 1 on failure (after its message).
    virtual int ReadFlash(uint8_t* buffer, int start, int length) = 0;
    virtual int BlankCheck(int start, int length) = 0;
    // `careMask`, when given, holds one byte per data byte: only its set bits are compared.
    virtual int VerifyFlash(const uint8_t* data, int start, int length, const uint8_t* careMask = nullptr) = 0;
    virtual int WriteFlash(const uint8_t* data, int start, int length) = 0;
    // Erases every block of the layout that begins in the range; with `needBlock` a range in
    // which none begins is refused.
    virtual int EraseFlash(int start, int length, bool needBlock = false) = 0;
    // The message a range would be refused with, without printing it; null when usable.
    virtual const char* RangeProblem(int start, int length) const = 0;
};
