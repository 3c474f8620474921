#pragma once
// The MPSSE cable on the emulated FT2232H, on a small board (one device: 8-bit instruction
// register, 220 boundary cells, no flash wired), with every libftdi call and every byte written
// recorded in between.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cable/FtdiPresets.h"
#include "cable/MpsseCable.h"
#include "sim/SimFtdiApi.h"

// Forwards to another seam and records: "write <hex>" per write, the name of other calls.
// `readsSwallowed` makes every read after that many come back empty (a chip that stops
// answering).
class RecordingFtdi : public FtdiApi {
public:
    explicit RecordingFtdi(std::unique_ptr<FtdiApi> inner) : next(std::move(inner)) {}

    int New() override { return Log("new", next->New()); }
    void Free() override {
        calls.push_back("free");
        next->Free();
    }
    int SetInterface(Interface which) override {
        return Log("interface " + std::to_string(static_cast<int>(which)), next->SetInterface(which));
    }
    int OpenDescIndex(int vid, int pid, const char* description, const char* serial, unsigned index) override {
        return Log("open", next->OpenDescIndex(vid, pid, description, serial, index));
    }
    int UsbReset() override { return Log("reset", next->UsbReset()); }
    int SetLatencyTimer(unsigned char ms) override {
        return Log("latency " + std::to_string(ms), next->SetLatencyTimer(ms));
    }
    int SetBitmode(unsigned char mask, unsigned char mode) override {
        return Log("bitmode " + std::to_string(mode), next->SetBitmode(mask, mode));
    }
    int TcioFlush() override { return Log("purge", next->TcioFlush()); }
    int WriteData(const uint8_t* data, int size) override {
        written.insert(written.end(), data, data + size);
        ++writes;
        return next->WriteData(data, size);
    }
    int ReadData(uint8_t* data, int size) override {
        ++reads;
        if (readsSwallowed >= 0 && reads > readsSwallowed) return 0;
        return next->ReadData(data, size);
    }
    std::string ErrorString() override { return next->ErrorString(); }
    int UsbClose() override { return Log("close", next->UsbClose()); }
    std::vector<FtdiDeviceInfo> ListDevices() override { return next->ListDevices(); }
    uint64_t NowUs() override { return next->NowUs(); }
    void SleepUs(uint64_t us) override {
        slept += us;
        next->SleepUs(us);
    }

    // The bytes written since the last call, as "4B 01 00 ...".
    std::string TakeWritten();

    FtdiApi* Inner() { return next.get(); }
    std::vector<std::string> calls;
    std::vector<uint8_t> written;
    int writes = 0;
    int reads = 0;
    int readsSwallowed = -1;
    uint64_t slept = 0;

private:
    int Log(const std::string& call, int result) {
        calls.push_back(call);
        return result;
    }
    std::unique_ptr<FtdiApi> next;
};

struct MpsseRigOptions {
    FtdiSettings settings;        // the cable's (frequency, layout, ...)
    SimFtdiOptions sim;           // the emulated device's
    bool simTakesAskedIds = true; // the emulated device shows the VID:PID the cable asks for
    uint32_t programTimeUs = 20;
};

class MpsseRig {
public:
    static constexpr int kIrLength = 8;
    static constexpr int kCells = 220;
    static constexpr uint32_t kIdCode = 0x1BADB0B3;
    static constexpr uint32_t kBypass = 0xFF, kIdcode = 0x01, kSample = 0x02, kExtest = 0x00;

    explicit MpsseRig(MpsseRigOptions options = MpsseRigOptions());

    // Opens the cable; 0 or 1 with the reason kept in `reason`.
    int Open();
    // Test-Logic-Reset, then Run-Test/Idle and Select-DR-Scan, flushed; the log cleared.
    void ToSelectDr();
    // A DR or IR scan from Select-DR-Scan back to Select-DR-Scan, as the TAP walks make them.
    void ScanDr(int count, const uint8_t* tdi, uint8_t* tdo);
    void ScanIr(int count, const uint8_t* tdi, uint8_t* tdo);
    // The safe value of boundary cell i (a fixed pattern).
    static uint8_t SafeValue(int cell) { return static_cast<uint8_t>((cell * 7 + cell / 5) % 3 == 0); }

    SimBoard* board = nullptr;
    RecordingFtdi* recorder = nullptr;
    SimFtdiApi* sim = nullptr;
    std::unique_ptr<MpsseCable> cable;
    std::string reason;
};
