#pragma once
// The JTAG cable bit-banged on GPIO lines through the libgpiod seam (a single-board computer's
// header wired to the JTAG pins). TCK, TMS, TDI and the optional TRST and SRST are requested as
// outputs in one bulk request and set together; TDO is an input. Every TCK cycle sets TMS and
// TDI with TCK low, reads TDO when the bit is captured, and sets TCK high; `Delay` microseconds
// pass after each of the two settings. TRST and SRST are active low. Captures are stored at
// once. A failed line call is sticky: later calls do nothing and Flush reports it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cable/GpioSettings.h"
#include "cable/JtagCable.h"
#include "platform/GpioApi.h"

class GpioCable : public JtagCable {
public:
    // The consumer name the lines are requested under (what gpioinfo shows).
    static constexpr const char* kConsumer = "bsrflash";

    GpioCable(GpioSettings settings, std::unique_ptr<GpioApi> api);
    ~GpioCable() override;

    int Open(std::string& reason) override;
    void Close() override;
    void ClockTms(uint32_t tmsBits, int count, bool tdi) override;
    void Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) override;
    int64_t ClocksForUs(int64_t us) const override;
    // TRST low for 1 ms (nothing without a Trst line).
    void PulseTrst() override;
    void Release() override;
    // SRST low while `value` is non-zero (nothing without an Srst line).
    void ResetControl(int value, bool atOpen) override;
    void Pause(int ms) override;
    int Flush() override { return failed ? 1 : 0; }
    int Failed() const override { return failed ? 1 : 0; }
    // The emulated device's save of its board's image (a real one keeps nothing).
    int Persist(std::string& reason) override;

    // Line calls made since Open (sets and reads), for figures.
    uint64_t LineCalls() const { return lineCalls; }

private:
    // One TCK cycle; returns TDO when `sample`, else 0.
    int Cycle(bool tms, bool tdi, bool sample);
    void Set();
    std::string LineName(int offset) const;
    void Fail(const std::string& reason);
    bool Usable() const { return opened && !failed; }

    GpioSettings settings;
    std::unique_ptr<GpioApi> api;
    bool chipOpen = false;
    bool opened = false;
    bool failed = false;
    int openResetValue = -1;
    // Output levels in request order: TCK, TMS, TDI, then TRST and SRST where present.
    std::vector<int> levels;
    int trstIndex = -1;
    int srstIndex = -1;
    uint64_t lineCalls = 0;
};
