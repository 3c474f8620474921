#pragma once
// The serial NOR flash's operations on byte ranges, as the commands ask them of every flash:
// each enters EXTEST, wakes and resets the chip, learns it from its SFDP table (or takes the
// FCD file's layout and the common opcodes when it has none), works through SpiNorFlash on the
// scan bus and leaves the chip as it found it (3-byte mode, quad-enable bit) and the pins safe.
// Messages and progress are those of the parallel flash's operations. On a recording cable
// (Driver=svf) the chip is taken from the layout with the common opcodes and the cable's blind
// waits, and verify and blank check state what each read must show.
#include <atomic>
#include <memory>
#include <string>

#include "flash/FlashProtocol.h"
#include "flash/ScanBus.h"
#include "flash/SpiFlashSettings.h"
#include "flash/SpiNorFlash.h"
#include "flash/SpiPinMap.h"
#include "flash/SpiScanMaster.h"

class SpiOperations : public FlashProtocol {
public:
    // Works on the settings, the bus and the pin map (assigned), which must outlive it.
    SpiOperations(const SpiFlashSettings& settings, ScanBus& bus, const SpiPinMap& pins);

    void SetProgress(ProgressCallback callback) override { progress = std::move(callback); }
    void SetStopFlag(const std::atomic<bool>* flag) override { bus.SetStopFlag(flag); }
    int ReadFlash(uint8_t* buffer, int start, int length) override;
    int BlankCheck(int start, int length) override;
    int VerifyFlash(const uint8_t* data, int start, int length, const uint8_t* careMask = nullptr) override;
    int WriteFlash(const uint8_t* data, int start, int length) override;
    int EraseFlash(int start, int length, bool needBlock = false) override;
    const char* RangeProblem(int start, int length) const override;

    // For the identify command: EXTEST, the idle lines, wake-up and reset; then the master and
    // the protocol on them; Close leaves EXTEST with the pins safe.
    void Open();
    void Close();
    // True, after the message, on a recording cable: the identify steps need the chip's answers.
    bool Refused();
    SpiScanMaster& Master() { return *master; }
    SpiNorFlash& Flash() { return *flash; }

private:
    // Open, then the chip's parameters and Begin (quad as the file asks, for reads). Returns 0,
    // or 1 after the message (the pins left safe).
    int Start(bool quad);
    // End, the pins safe, "OK" (with `ok`). Returns 0, or 1 after the message.
    int Finish(bool ok);
    // The message of a failed step, the pins safe. Returns 1.
    int Fail(const std::string& reason);
    // A failed or stopped operation still leaves the chip as it was found (3-byte mode, its
    // quad-enable bit) while the cable answers.
    void PutChipBack();
    // The end of a stopped operation: the chip put back, then the session ended; returns 1.
    int Stop();
    int CheckRange(int start, int length);
    // Progress to the callback; false once a stop is asked (the operation then ends with Stop).
    bool Progress(FlashStep step, int64_t done, int64_t total, int64_t block = -1);

    const SpiFlashSettings& settings;
    ScanBus& bus;
    const SpiPinMap& pins;
    std::unique_ptr<SpiScanMaster> master;
    std::unique_ptr<SpiNorFlash> flash;
    SpiNorParameters chip;
    ProgressCallback progress = PrintPercentProgress;
    bool stopped = false;
};
