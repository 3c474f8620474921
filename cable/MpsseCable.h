#pragma once
// The JTAG cable over an FTDI chip's MPSSE engine (FT2232H, FT232H, FT4232H, FT2232D) through
// the libftdi seam: ADBUS0 TCK, ADBUS1 TDI, ADBUS2 TDO, ADBUS3 TMS, the adapter's TRST and SRST
// on GPIO pins. Scans are queued into one buffer and written in large transfers; captured
// scans' answers are read back in order while later writes go out, never more answer bytes
// outstanding than the chip's answer FIFO holds, with one send-immediate per transfer that
// carries answers. Any USB failure is sticky: later calls do nothing and Flush reports it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cable/FtdiSettings.h"
#include "cable/JtagCable.h"
#include "cable/MpsseClock.h"
#include "cable/MpsseEncoder.h"
#include "cable/MpsseStats.h"
#include "platform/FtdiApi.h"

class MpsseCable : public JtagCable {
public:
    // Bytes gathered before a transfer goes out, and the largest single write.
    static constexpr size_t kTransferBytes = 32 * 1024;
    static constexpr size_t kMaxWriteBytes = 64 * 1024;
    // No answer byte arriving for this long means the device is gone.
    static constexpr uint64_t kAnswerTimeoutUs = 2000000;
    // The wait for the echo that proves the engine is in sync after opening.
    static constexpr uint64_t kSyncTimeoutUs = 250000;
    static constexpr unsigned char kLatencyMs = 1;
    // The file non-root users install so that they may open the adapters.
    static constexpr const char* kUdevRule = "udev/60-bsrflash-ftdi.rules";

    MpsseCable(FtdiSettings settings, std::unique_ptr<FtdiApi> api);
    ~MpsseCable() override;

    int Open(std::string& reason) override;
    void Close() override;
    void ClockTms(uint32_t tmsBits, int count, bool tdi) override;
    void Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) override;
    void Idle(int count) override;
    void PulseTrst() override;
    void Release() override;
    void ResetControl(int value, bool atOpen) override;
    void Pause(int ms) override;
    int Flush() override;
    int Failed() const override { return failed ? 1 : 0; }
    // The emulated device's save of its board's image (a real one keeps nothing).
    int Persist(std::string& reason) override;
    // Every flush with captures costs a USB round trip, so a walk queues a window of scans per
    // flush. Within it the answer FIFO streams the captures while later scans go out, so the
    // window only bounds how far ahead the walk runs: a large one keeps the engine busy.
    static constexpr int kCaptureWindow = 1024;
    int CaptureWindow() const override { return kCaptureWindow; }

    // After Open: the clock actually set and the chip found.
    uint32_t FrequencyHz() const { return clock.hz; }
    uint32_t RequestedHz() const { return settings.frequencyHz; }
    FtdiChip Chip() const { return chip; }
    // Clocks that take at least `us` microseconds at the clock set.
    int64_t ClocksForUs(int64_t us) const override;
    const MpsseStats& Stats() const { return stats; }
    // The failure's reason (empty while none).
    const std::string& FailureReason() const { return failure; }
    FtdiApi* Api() { return api.get(); }

private:
    int OpenDevice(std::string& reason);
    std::string NoDeviceReason();
    std::string DeviceName() const;
    int Synchronise(std::string& reason);
    int ReadExactly(uint8_t* data, size_t size, uint64_t timeoutUs);
    void ApplySignal(const FtdiSignal& signal, bool asserted);
    void SendGpio();
    // Makes room for `answerBytes` more answers in the transfer being gathered.
    void Reserve(uint32_t answerBytes);
    void AfterCommand();
    // Writes what is gathered (with a send-immediate when it brings answers).
    void Send();
    // Reads answers until at most `target` are outstanding.
    void ReadAnswers(uint64_t target);
    void Deliver(const uint8_t* data, size_t size);
    void Fail(const std::string& reason);
    bool Usable() const { return opened && !failed; }

    FtdiSettings settings;
    std::unique_ptr<FtdiApi> api;
    MpsseEncoder encoder;
    MpsseClock clock;
    FtdiChip chip = FtdiChip::Ft2232h;
    MpsseStats stats;
    bool contextMade = false;
    bool usbOpen = false;
    bool opened = false;
    bool failed = false;
    bool opening = false;  // failures during Open are its reason, not a message
    std::string failure;
    int openResetValue = -1;  // ResetControl's set-up value given before Open (-1: none)

    uint16_t gpioValue = 0;
    uint16_t gpioDirection = 0;
    uint32_t answerFifo = 4096;     // the chip's answer FIFO
    uint32_t transferAnswers = 2048; // answers one transfer may bring
    uint64_t outstanding = 0;        // answers written but not yet read
    uint64_t answersAtSend = 0;      // encoder's answer count at the last send
    size_t answerOffset = 0;         // bytes of the front byte run already delivered
    std::vector<uint8_t> transfer;
    std::vector<uint8_t> readBuffer;
};
