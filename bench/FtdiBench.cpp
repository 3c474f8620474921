/*
 * Measures MpsseCable over a chip that answers at once: command bytes per scan from the cable's
 * own statistics, and host CPU per scan. OpenCable brings the TAP to Select-DR-Scan, and its
 * ScanDr starts and ends there, so scans can follow one another without extra moves. Each batch
 * ends with a Flush, so queued commands are part of what is measured.
 */
#include "FtdiBench.h"

#include <deque>
#include <memory>
#include <vector>

#include "BenchTiming.h"
#include "cable/MpsseCable.h"

namespace {

// A chip that takes every write and answers every read at once: the sync echoes, then zeros.
class NullFtdi : public FtdiApi {
public:
    int New() override { return 0; }
    void Free() override {}
    int SetInterface(Interface) override { return 0; }
    int OpenDescIndex(int, int, const char*, const char*, unsigned) override { return 0; }
    int UsbReset() override { return 0; }
    int SetLatencyTimer(unsigned char) override { return 0; }
    int SetBitmode(unsigned char, unsigned char) override { return 0; }
    int TcioFlush() override { return 0; }
    int WriteData(const uint8_t* data, int size) override {
        // An MPSSE engine answers an invalid opcode with 0xFA and that opcode. Queuing this reply
        // for 0xAA and 0xAB lets the cable's synchronisation in Open find what it looks for.
        if (size == 1 && data[0] == 0xAA) echo.insert(echo.end(), {0xFA, 0xAA});
        if (size == 2 && data[1] == 0xAB) echo.insert(echo.end(), {0xFA, 0xAB});
        return size;
    }
    int ReadData(uint8_t* data, int size) override {
        // Fills the whole request, with zeros once the echoes are used up, so a reader is not left
        // waiting for data.
        for (int i = 0; i < size; ++i) {
            data[i] = echo.empty() ? 0 : echo.front();
            if (!echo.empty()) echo.pop_front();
        }
        return size;
    }
    std::string ErrorString() override { return {}; }
    int UsbClose() override { return 0; }
    std::vector<FtdiDeviceInfo> ListDevices() override { return {}; }
    uint64_t NowUs() override { return 0; }
    void SleepUs(uint64_t) override {}

private:
    std::deque<uint8_t> echo;
};

struct OpenCable {
    OpenCable() : cable(Settings(), std::make_unique<NullFtdi>()) {
        std::string reason;
        cable.Open(reason);
        // TMS bits go out lowest first. Five ones reset the TAP from any state; then 0 and 1 lead
        // through Run-Test/Idle to Select-DR-Scan.
        cable.ClockTms(0x1F, 5, true);
        cable.ClockTms(0x2, 2, false);  // Select-DR-Scan
        // Sends the opening moves now, so they don't count towards the first measured scan.
        cable.Flush();
    }
    static FtdiSettings Settings() {
        FtdiSettings settings;
        settings.frequencyHz = 30000000;
        return settings;
    }
    // Two zeros pass Capture-DR into Shift-DR, the shift leaves it with its last bit, and two ones
    // go through Update-DR back to Select-DR-Scan.
    void ScanDr(int cells, const uint8_t* tdi, uint8_t* tdo) {
        cable.ClockTms(0x0, 2, false);
        cable.Shift(cells, tdi, tdo, true);
        cable.ClockTms(0x3, 2, false);
    }
    MpsseCable cable;
};

// The fewest command bytes a scan of `cells` bits between two others can take: a byte shift
// with its data, a bit shift for the rest, and one TMS command with the last bit, the exit and
// the navigation to the next scan's Shift-DR.
uint64_t MinimumBytes(int cells) {
    // The last bit travels with the TMS command, so 100 cells leave 99: 12 full bytes cost 3 + 12,
    // the other 3 bits cost 3, and the TMS command 3, in all 21 bytes.
    const int body = cells - 1;
    return (body >= 8 ? 3 + body / 8 : 0) + (body % 8 != 0 ? 3 : 0) + 3;
}

}  // namespace

void BenchFtdiCable(BenchTable& table, int cells) {
    std::vector<uint8_t> tdi(static_cast<size_t>((cells + 7) / 8));
    for (size_t i = 0; i < tdi.size(); ++i) tdi[i] = static_cast<uint8_t>(i * 37 + 11);
    std::vector<uint8_t> tdo(tdi.size());
    const uint64_t minimum = MinimumBytes(cells);
    constexpr int kScans = 4096;

    table.Section(Format("FTDI cable: MPSSE command bytes per scan (%d cells, in a run of scans)", cells));
    for (bool capture : {false, true}) {
        OpenCable open;
        const uint64_t before = open.cable.Stats().bytesWritten;
        for (int s = 0; s < kScans; ++s) open.ScanDr(cells, tdi.data(), capture ? tdo.data() : nullptr);
        // Needed before reading the statistics, or commands still queued would be missing from the
        // count.
        open.cable.Flush();
        const MpsseStats& stats = open.cable.Stats();
        // Averaging over 4096 scans thins out the occasional extra byte; the margin of 0.1 allows
        // about 409 of them in the run.
        const double perScan = static_cast<double>(stats.bytesWritten - before) / kScans;
        table.Add(capture ? "ScanDr with capture: bytes per scan" : "ScanDr without capture: bytes per scan",
                  Format("%.2f", perScan),
                  Format("minimum %llu (+1 send-immediate per transfer)", static_cast<unsigned long long>(minimum)),
                  perScan <= static_cast<double>(minimum) + 0.1 ? "ok" : "MISSED");
    }
    table.Add("TDI data per scan", Format("%d bytes", (cells + 7) / 8), "", "info");

    table.Section("FTDI cable: host CPU per scan, seam that does nothing (target < one scan's TCK time at 30 MHz)");
    // 100 cells give 105 clocks, or 3.5 us at 30 MHz.
    const double tckSeconds = (cells + 5) / 30e6;
    for (bool capture : {false, true}) {
        OpenCable open;
        const TimedRun run = TimeRounds([&] {
            for (int s = 0; s < 256; ++s) open.ScanDr(cells, tdi.data(), capture ? tdo.data() : nullptr);
            open.cable.Flush();
        });
        // A round is 256 scans and a flush, so the flush cost is shared among them.
        const double perScan = run.cpuSeconds / static_cast<double>(run.rounds * 256);
        table.Add(capture ? "ScanDr with capture: CPU per scan" : "ScanDr without capture: CPU per scan",
                  Format("%.0f ns", perScan * 1e9), Format("< %.0f ns", tckSeconds * 1e9),
                  perScan < tckSeconds ? "ok" : "MISSED");
    }
}
