// Port traffic of the cable, pinned write by write: data register 0x378 (bit 0 TCK, bit 1 TMS,
// bit 2 TRST, bit 6 TDI), TDO read from status bit 4 at 0x379.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/BitBangRig.h"
#include "platform/Pause.h"
#include "support/RecordingPort.h"

namespace {

using Kind = PortAccess::Kind;

// "46" for a write of 0x46 to the data register, "R" for a status read, "P1" for a 1 ms pause;
// anything else spelled out with its address so that a wrong address shows.
std::string Trace(const RecordingPort& port, bool withPauses = false) {
    std::string out;
    char item[32];
    for (const PortAccess& a : port.log) {
        if (a.kind == Kind::Write)
            std::snprintf(item, sizeof item, a.address == 0x378 ? "%02X" : "W@%X=%02X",
                          a.address == 0x378 ? a.value : a.address, a.value);
        else if (a.kind == Kind::Read)
            std::snprintf(item, sizeof item, a.address == 0x379 ? "R" : "R@%X", a.address);
        else if (a.kind == Kind::Pause && withPauses)
            std::snprintf(item, sizeof item, "P%d", a.ms);
        else
            continue;
        if (!out.empty()) out += ' ';
        out += item;
    }
    return out;
}

// The traffic of one clock step as the cable's algorithm gives it.
std::string Step(int tdi, int tms, int finishLow, bool sample) {
    const int v = 0x04 | (tdi ? 0x40 : 0) | (tms ? 0x02 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%02X%s %02X", v, sample ? " R" : "", v | 1);
    std::string s = text;
    if (finishLow) {
        std::snprintf(text, sizeof text, " %02X", v);
        s += text;
    }
    return s;
}
std::string Nav(int tdi, int tms) { return Step(tdi, tms, 1, true); }
std::string Cat(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}
std::string Repeat(const std::string& s, int n) {
    std::vector<std::string> parts(static_cast<size_t>(n), s);
    return Cat(parts);
}
// A shift of `count` bits of `value` as ShiftBits / a capturing ScanDr makes it.
std::string Shift(int count, uint32_t value, bool sample = true) {
    std::vector<std::string> parts;
    for (int i = 0; i < count; ++i) {
        const int last = i == count - 1;
        parts.push_back(Step((value >> i) & 1u, last, last, sample));
    }
    return Cat(parts);
}

class JtagPortTest : public ::testing::Test {
protected:
    void SetUp() override { Open(); }
    void Open(bool deferReads = false) {
        auto owned = std::make_unique<RecordingPort>();
        port = owned.get();
        port->deferReads = deferReads;
        jtag.SetPortIo(std::move(owned));
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(jtag.Open(0), 0);
        ::testing::internal::GetCapturedStdout();
        port->ClearLog();
    }
    BitBangRig jtag;
    RecordingPort* port = nullptr;
};

TEST_F(JtagPortTest, ClockTapWritesAndSamples) {
    struct Case {
        int tdi, tms, finishLow, sampleTdo, tdoLevel;
        const char* trace;
        int result;
    } cases[] = {
        {1, 1, 0, 0, 1, "46 47", 0},        // no sample: no read even with TDO high
        {0, 0, 1, 1, 0, "04 R 05 04", 0},
        {0, 0, 1, 1, 1, "04 R 05 04", 0x10},
        {7, 0, 1, 0, 1, "44 45 44", 0},      // any non-zero TDI sends 1
        {0, -1, 0, 5, 1, "06 R 07", 0x10},   // any non-zero TMS / sample flag counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        port->ClearLog();
        port->tdo.clear();
        port->ScriptTdo({c.tdoLevel});
        port->statusIdle = 0xEF;  // other status bits never leak into the result
        EXPECT_EQ(jtag.ClockTap(c.tdi, c.tms, c.finishLow, c.sampleTdo), c.result);
        EXPECT_EQ(Trace(*port), c.trace);
    }
}

TEST(JtagPortClosed, NothingTouchesThePortBeforeOpen) {
    BitBangRig jtag;
    auto owned = std::make_unique<RecordingPort>();
    RecordingPort* port = owned.get();
    jtag.SetPortIo(std::move(owned));
    EXPECT_EQ(jtag.IsOpen(), false);
    jtag.PulseTrst();
    jtag.Release();
    // The other operations must only follow Open; they must still not touch a port or crash.
    int drive[2] = {1, 1};
    int capture[2] = {0, 0};
    EXPECT_EQ(jtag.ClockTap(1, 1, 1, 1), 0);
    jtag.ResetTap();
    EXPECT_EQ(jtag.ShiftBits(8, 0xFF), 0u);
    EXPECT_EQ(jtag.ScanIr(8, 0xFF), 0u);
    jtag.ScanDr(2, drive, capture);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(jtag.ReadIdCode(32), 0u);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(port->log.empty()) << Trace(*port, true);  // no access, no pause, no open
}

TEST_F(JtagPortTest, PulseTrstAndResetTap) {
    jtag.PulseTrst();
    EXPECT_EQ(Trace(*port, true), "04 00 04 P1");
    port->ClearLog();
    jtag.ResetTap();
    EXPECT_EQ(Trace(*port, true), Cat({Repeat(Nav(1, 1), 8), "P1", Nav(0, 0), Nav(0, 1)}));
    EXPECT_EQ(port->Count(Kind::Sync), 0u);  // navigation reads are never waited for
}

TEST_F(JtagPortTest, ShiftBitsFourBitsOfFive) {
    for (bool defer : {false, true}) {
        SCOPED_TRACE(defer ? "reads answered at Sync" : "reads answered at once");
        Open(defer);
        port->ScriptTdo({1, 1, 0, 0});
        EXPECT_EQ(jtag.ShiftBits(4, 0x5), 0x3u);
        // TDI 1, 0, 1, 0 with TMS 0, 0, 0, 1; TCK stays high between bits.
        EXPECT_EQ(Trace(*port), "44 R 45 04 R 05 44 R 45 06 R 07 06");
        EXPECT_EQ(port->Count(Kind::Sync), 1u);
    }
}

TEST_F(JtagPortTest, ShiftBitsCounts) {
    const uint32_t sent = 0xA5C30F96u;
    const uint32_t received = 0x92345679u;  // top and bottom bits set
    std::vector<int> levels;
    for (int i = 0; i < 32; ++i) levels.push_back((received >> i) & 1u);
    port->ScriptTdo(levels);
    EXPECT_EQ(jtag.ShiftBits(32, sent), received);
    EXPECT_EQ(Trace(*port), Shift(32, sent));

    for (int count : {0, -1, 33, 1000}) {
        SCOPED_TRACE(count);
        port->ClearLog();
        port->ScriptTdo({1});
        EXPECT_EQ(jtag.ShiftBits(count, 0xFFFFFFFFu), 0u);
        EXPECT_TRUE(port->log.empty()) << Trace(*port, true);
        port->tdo.clear();
    }
}

TEST_F(JtagPortTest, ScanIrLoadsLowBitsOfOpcode) {
    port->ScriptTdo({1, 1, 1, 1, 0, 0, 0, 0, 0});  // three navigation reads, then Capture-IR's 01
    EXPECT_EQ(jtag.ScanIr(6, 0xFFC2), 0x01u);
    EXPECT_EQ(Trace(*port),
              Cat({Nav(0, 1), Nav(0, 0), Nav(0, 0), Shift(6, 0x02), Nav(0, 1), Nav(0, 1)}));

    port->ClearLog();
    EXPECT_EQ(jtag.ScanIr(33, 0x1), 0u);  // refused: no navigation either
    EXPECT_TRUE(port->log.empty()) << Trace(*port, true);
}

TEST_F(JtagPortTest, ScanDrCapturesAsOneOrZeroAndDrivesNonZeroAsOne) {
    const int drive[5] = {2, 0, -1, 0, 1};
    const std::vector<int> tdo = {1, 0, 1, 1, 0};
    for (bool defer : {false, true}) {
        SCOPED_TRACE(defer ? "reads answered at Sync" : "reads answered at once");
        Open(defer);
        port->ScriptTdo({0, 0});  // Capture-DR and Shift-DR steps
        port->ScriptTdo(tdo);
        port->statusIdle = 0xEF;
        int capture[5] = {7, 7, 7, 7, 7};
        jtag.ScanDr(5, drive, capture);
        EXPECT_EQ(std::vector<int>(capture, capture + 5), (std::vector<int>{1, 0, 1, 1, 0}));
        EXPECT_EQ(Trace(*port), Cat({Nav(0, 0), Nav(0, 0), Shift(5, 0b10101), Nav(0, 1), Nav(0, 1)}));
        EXPECT_EQ(port->Count(Kind::Sync), 1u);
    }
}

TEST_F(JtagPortTest, ScanDrWithoutCaptureReadsOnlyOnNavigation) {
    const int drive[3] = {0, 5, 1};
    jtag.ScanDr(3, drive, nullptr);
    EXPECT_EQ(Trace(*port),
              Cat({Nav(0, 0), Nav(0, 0), Shift(3, 0b110, false), Nav(0, 1), Nav(0, 1)}));
    EXPECT_EQ(port->Count(Kind::Sync), 0u);

    port->ClearLog();
    jtag.ScanDr(0, drive, nullptr);  // nothing shifted, the path still runs
    EXPECT_EQ(Trace(*port), Cat({Nav(0, 0), Nav(0, 0), Nav(0, 1), Nav(0, 1)}));
}

// The scan after a programmed word (WriteDelay): back to Select-DR-Scan through Run-Test/Idle,
// one TCK step per microsecond between this scan's update and the next one's, of which the way
// there and the next scan of as many bits (3 + 4 steps before its update, one more as a margin)
// take their share.
TEST_F(JtagPortTest, ScanDrThenIdleStepsOncePerMicrosecondInRunTestIdle) {
    const uint8_t drive = 0b110;
    for (int us : {0, 1, 7, 8, 40}) {
        SCOPED_TRACE(us);
        port->ClearLog();
        jtag.tap.ScanDrBitsThenIdle(3, &drive, us);
        const int idle = us > 7 ? us - 7 : 0;
        EXPECT_EQ(Trace(*port), Cat({Nav(0, 0), Nav(0, 0), Shift(3, 0b110, false), Nav(0, 1),
                                     Repeat(Nav(0, 0), idle + 1), Nav(0, 1)}));
        EXPECT_EQ(port->Count(Kind::Sync), 0u);
    }
    // A time to the second scan's update: two scans of as many bits (7 steps each) count.
    for (const auto& [us, second, idle] : {std::tuple{0, 14, 0}, {0, 15, 1}, {0, 40, 26}, {30, 20, 23}, {10, 40, 26}}) {
        SCOPED_TRACE(second);
        port->ClearLog();
        jtag.tap.ScanDrBitsThenIdle(3, &drive, us, second);
        EXPECT_EQ(Trace(*port), Cat({Nav(0, 0), Nav(0, 0), Shift(3, 0b110, false), Nav(0, 1),
                                     Repeat(Nav(0, 0), idle + 1), Nav(0, 1)}));
    }
}

// Per data scan of N cells (N >= 1): 2N + 13 writes (two per cell, one more for the last, three
// for each of the four navigation steps); reads: 4 without capture, N + 4 with capture.
TEST_F(JtagPortTest, ScanDrAccessCounts) {
    for (int n : {0, 1, 2, 7, 2048}) {
        for (bool capture : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "cells " << n << (capture ? " captured" : ""));
            std::vector<int> drive(static_cast<size_t>(n) + 1, 1), captured(drive.size(), 0);
            port->ClearLog();
            jtag.ScanDr(n, drive.data(), capture ? captured.data() : nullptr);
            const size_t writes = n > 0 ? 2 * static_cast<size_t>(n) + 13 : 12;
            const size_t reads = capture && n > 0 ? static_cast<size_t>(n) + 4 : 4;
            EXPECT_EQ(port->Count(Kind::Write), writes);
            EXPECT_EQ(port->Count(Kind::Read), reads);
            EXPECT_EQ(port->Count(Kind::Pause), 0u);
        }
    }
}

TEST_F(JtagPortTest, ReadIdCode) {
    const uint32_t id = 0x8369E093u;
    port->ScriptTdo({1, 1});  // the navigation samples are dropped
    std::vector<int> levels;
    for (int i = 0; i < 32; ++i) levels.push_back((id >> i) & 1u);
    port->ScriptTdo(levels);
    // The walk prints nothing; the chain's device check prints "Get ID Register ... ".
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(jtag.ReadIdCode(32), id);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Trace(*port), Cat({Nav(0, 0), Nav(0, 0), Shift(32, 0), Nav(0, 1), Nav(0, 1)}));

    port->ClearLog();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(jtag.ReadIdCode(33), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(port->log.empty());
}

TEST_F(JtagPortTest, ReleaseLeavesFB) {
    jtag.Release();
    EXPECT_EQ(Trace(*port, true), Cat({Repeat(Nav(1, 1), 8), "FB"}));
    EXPECT_EQ(port->LastWritten(0x378), 0xFB);
    EXPECT_EQ(jtag.ResetControl(4), 0);
    EXPECT_EQ(port->LastWritten(0x378), 0xFB);  // the reset hook moves no line
}

// Counts its Close calls where the test can still see them after the cable is gone.
class WatchedPort : public RecordingPort {
public:
    explicit WatchedPort(int* closedCount) : closed(closedCount) {}
    void Close() override {
        RecordingPort::Close();
        ++*closed;
    }

private:
    int* closed;
};

TEST(JtagPortLifecycle, OpenRegistersAndTeardownReleases) {
    int closed = 0;
    {
        BitBangRig jtag;
        auto owned = std::make_unique<WatchedPort>(&closed);
        RecordingPort* port = owned.get();
        jtag.SetPortIo(std::move(owned));
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(jtag.Open(4), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n[Setup JTAG Port]\n");
        EXPECT_EQ(jtag.IsOpen(), true);
        EXPECT_EQ(jtag.Io(), port);
        EXPECT_TRUE(port->isOpen);
        EXPECT_EQ(GetPausePort(), port);
        PauseMs(100);  // reaches the back end, which records instead of sleeping
        EXPECT_EQ(port->log.back(), (PortAccess{Kind::Pause, 0, 0, 100}));
        EXPECT_EQ(port->Traffic().size(), 0u);  // opening moves no line
    }
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(GetPausePort(), nullptr);
}

TEST(JtagPortLifecycle, OpenFailureIsReportedAndLeavesNothingOpen) {
    BitBangRig jtag;
    auto owned = std::make_unique<RecordingPort>();
    RecordingPort* port = owned.get();
    port->openResult = 1;
    port->openReason = "no access to the I/O ports 0x378-0x37A; run as root, or use Driver=ppdev";
    jtag.SetPortIo(std::move(owned));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(jtag.Open(0), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\n[Setup JTAG Port]\nCannot open JTAG port: no access to the I/O ports 0x378-0x37A; "
              "run as root, or use Driver=ppdev !\n");
    EXPECT_EQ(jtag.IsOpen(), false);
    EXPECT_EQ(GetPausePort(), nullptr);
    EXPECT_EQ(port->closes, 1);
    port->ClearLog();
    jtag.PulseTrst();
    jtag.Release();
    EXPECT_TRUE(port->log.empty());

    // A later attempt on the same back end can succeed.
    port->openResult = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(jtag.Open(0), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(jtag.IsOpen(), true);
    jtag.Close();
    EXPECT_EQ(GetPausePort(), nullptr);
    EXPECT_FALSE(port->isOpen);
}

}  // namespace
