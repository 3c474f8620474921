// The built tool on the demo board through the emulated FT2232H (Driver=ftdi-sim) at 30 MHz: the
// flash-operation command table gives what the in-process board gives, a missing WriteDelay
// shows on the board, and each failure of the adapter stops the command with its message and
// status 1 without costing the user's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/LibFtdiApi.h"
#include "support/DriverBoard.h"
#include "support/DriverFailure.h"

namespace {

// ---------------------------------------------------------------------------------------------

TEST(FtdiSimCommands, SameOutputsAndFilesAsTheInProcessBoard) {
    REQUIRE_DEMO();
    DriverBoard ftdi("ftdi-e2e-usb");
    ftdi.On("ftdi-sim", "30000000");
    ExpectCommandTableAsInProcess(ftdi, "ftdi-e2e-local");
    // The data really went through the adapter: its engine clocked at 30 MHz.
    EXPECT_NE(ftdi.Log().find(" clocks at 30000000 Hz"), std::string::npos) << ftdi.Log();
}

// A read walk queues a window of captured scans per flush, so the adapter answers a whole window
// in one USB round trip instead of one per word.
TEST(FtdiSimCommands, AReadCostsAtMostOneRoundTripPer32Words) {
    REQUIRE_DEMO();
    DriverBoard board("ftdi-read-trips");
    board.On("ftdi-sim", "30000000");
    const int words = 4096;
    const RunResult read = board.Run({"R", "-f", "out.bin", "-l", std::to_string(2 * words)});
    ASSERT_EQ(read.status, 0) << read.out;
    const std::string log = board.Log();
    const size_t at = log.rfind(" round trips");
    ASSERT_NE(at, std::string::npos) << log;
    const size_t start = log.rfind(' ', at - 1) + 1;
    const long trips = std::stol(log.substr(start, at - start));
    EXPECT_GT(trips, 0);
    EXPECT_LE(trips, words / 32) << log;
    EXPECT_EQ(board.Bytes("out.bin").size(), static_cast<size_t>(2 * words));
}

// At 30 MHz a word's next command cycle comes before the demo flash's 20 us program time is
// over: without WriteDelay the board notes it, with it the write is clean.
TEST(FtdiSimCommands, WriteDelayCoversTheProgramTimeAtThirtyMegahertz) {
    REQUIRE_DEMO();
    DriverBoard board("ftdi-write-delay");
    board.On("ftdi-sim", "30000000");
    WriteBytes(board.dir.File("in.bin"), PatternBytes(256, 7));

    const RunResult clean = board.Run({"A", "-v", "-f", "in.bin", "-s", "65536"});
    EXPECT_EQ(clean.status, 0) << clean.out;
    ExpectNoBoardFault(board.Log());

    board.Set("Flash", "WriteDelay", "0");
    const RunResult busy = board.Run({"A", "-v", "-f", "in.bin", "-s", "131072"});
    EXPECT_EQ(busy.status, 1) << busy.out;
    EXPECT_NE(busy.out.find("JTAG Flash verify failure !\n" + kStop), std::string::npos) << busy.out;
    EXPECT_NE(board.Log().find(": command while busy, address 0x555, data 0xAA"), std::string::npos)
        << board.Log();
}

// The USB round trips of the last run on the emulated adapter, from its log's summary.
long long RoundTrips(const std::string& log) {
    const size_t at = log.rfind(" round trips");
    if (at == std::string::npos) return -1;
    const size_t begin = log.rfind(' ', at - 1);
    return std::stoll(log.substr(begin + 1, at - begin - 1));
}

// Walks of several capture windows: the same outputs and files as in-process, a verify failure
// past the first window named as there, a read that waits for USB about once per 64 words and a
// write that does not wait at all before its end.
TEST(FtdiSimCommands, WalksOfSeveralCaptureWindows) {
    REQUIRE_DEMO();
    DriverBoard local("ftdi-windows-local");
    DriverBoard ftdi("ftdi-windows-usb");
    ftdi.On("ftdi-sim", "30000000");
    constexpr size_t kBytes = 10240;  // 5120 words: five windows of 1024 and part of a sixth
    const std::vector<uint8_t> image = PatternBytes(kBytes, 9);
    std::vector<uint8_t> bad = image;
    bad[6001] ^= 0x10;
    for (DriverBoard* board : {&local, &ftdi}) {
        WriteBytes(board->dir.File("big.bin"), image);
        WriteBytes(board->dir.File("bad.bin"), bad);
        WriteBytes(board->dir.File("two.bin"), PatternBytes(2, 5));
    }
    const std::vector<std::vector<std::string>> runs = {
        {"A", "-v", "-f", "big.bin", "-s", "131072"},
        {"R", "-f", "back.bin", "-s", "131072", "-l", std::to_string(kBytes)},
        {"V", "-f", "bad.bin", "-s", "131072"},
        {"V", "-v", "-f", "bad.bin", "-s", "131072"},
        {"E", "-v", "-s", "196608", "-l", "65536"},
    };
    ExpectRunsAsInProcess(local, ftdi, runs, false);
    EXPECT_EQ(ftdi.Bytes("back.bin"), image);
    EXPECT_NE(local.Run({"V", "-f", "bad.bin", "-s", "131072"}).status, 0);

    // Round trips beyond those of a one-word run (the ID check, the entry, the end).
    ASSERT_EQ(ftdi.Run({"R", "-f", "one.bin", "-s", "131072", "-l", "2"}).status, 0);
    const long long readOne = RoundTrips(ftdi.Log());
    ASSERT_EQ(ftdi.Run({"R", "-f", "back.bin", "-s", "131072", "-l", std::to_string(kBytes)}).status, 0);
    const long long read = RoundTrips(ftdi.Log());
    ASSERT_GE(readOne, 0);
    EXPECT_LE(read - readOne, static_cast<long long>(kBytes / 2 / 64));
    ASSERT_EQ(ftdi.Run({"W", "-f", "two.bin", "-s", "262144"}).status, 0);
    const long long writeOne = RoundTrips(ftdi.Log());
    ASSERT_EQ(ftdi.Run({"W", "-f", "big.bin", "-s", "327680"}).status, 0);
    EXPECT_EQ(RoundTrips(ftdi.Log()), writeOne);
}

// The bytes at `offset` over `length` as the tool's data lines see them, from the board's image
// file (the demo board wires flash D0..D7 to the device's DQ8..DQ15: each word's bytes swap).
std::vector<uint8_t> ChipBytes(const DriverBoard& board, size_t offset, size_t length) {
    const std::vector<uint8_t> image = board.Bytes("sim-flash.bin");
    if (image.size() < offset + length) return {};
    std::vector<uint8_t> bytes(image.begin() + static_cast<long>(offset), image.begin() + static_cast<long>(offset + length));
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

// PollWrite with WordProgramTimeMax on a queuing cable: each word's question goes out behind it
// and is checked a window later, so the write waits for USB no more than a read does (about once
// per 64 words, as the adapter's answer FIFO fills), not once per word; a longest time shorter
// than the chip's program time shows in those answers and fails the write.
TEST(FtdiSimCommands, PolledWordsCheckedAWindowLater) {
    REQUIRE_DEMO();
    DriverBoard board("ftdi-questions-later");
    // The demo chip takes 20 us; its CFI table gives 32 us as the longest.
    board.On("ftdi-sim", "30000000").Set("Flash", "PollWrite", "1").Set("Flash", "WordProgramTimeMax", "32");
    constexpr size_t kBytes = 6000;  // 3000 words: questions of three windows
    const std::vector<uint8_t> data = PatternBytes(kBytes, 11);
    WriteBytes(board.dir.File("data.bin"), data);
    WriteBytes(board.dir.File("two.bin"), PatternBytes(2, 3));
    for (const char* poll : {"data", "toggle"}) {
        SCOPED_TRACE(poll);
        std::filesystem::remove(board.dir.File("sim-flash.bin"));
        board.Set("Flash", "Poll", poll);
        ASSERT_EQ(board.Run({"W", "-f", "two.bin", "-s", "0"}).status, 0);
        const long long writeOne = RoundTrips(board.Log());
        const RunResult write = board.Run({"W", "-f", "data.bin", "-s", "131072"});
        EXPECT_EQ(write.status, 0) << write.out;
        EXPECT_EQ(ChipBytes(board, 131072, kBytes), data);
        ExpectNoBoardFault(board.Log());
        EXPECT_LE(RoundTrips(board.Log()) - writeOne, static_cast<long long>(kBytes / 2 / 64 + 4)) << board.Log();
    }

    board.Set("Flash", "WriteDelay", "0").Set("Flash", "WordProgramTimeMax", "8");
    std::filesystem::remove(board.dir.File("sim-flash.bin"));
    WriteBytes(board.dir.File("short.bin"), PatternBytes(32, 4));
    const RunResult late = board.Run({"W", "-f", "short.bin", "-s", "131072"});
    EXPECT_EQ(late.status, 1) << late.out;
    EXPECT_NE(late.out.find("Program failure at 131072 (0x20000): the chip was still busy past its longest word "
                            "program time (WordProgramTimeMax) when the next word went out !\n"),
              std::string::npos)
        << late.out;
}

// Polled waits on a queuing cable against a chip whose times spread far past the typical: the
// questions after a busy answer go out spaced, and the pace learns the chip's time; every word
// lands and the chip never sees a command while busy.
TEST(FtdiSimCommands, PolledWaitsFollowASlowChip) {
    REQUIRE_DEMO();
    DriverBoard board("ftdi-slow-chip");
    board.On("ftdi-sim", "30000000").Set("Flash", "WriteDelay", "0").Set("Flash", "Poll", "data");
    board.Set("Simulator", "FinishSpread", "400").Set("Simulator", "BufferSize", "16");
    constexpr size_t kBytes = 2048;
    const std::vector<uint8_t> data = PatternBytes(kBytes, 12);
    WriteBytes(board.dir.File("data.bin"), data);
    const std::vector<std::vector<std::pair<std::string, std::string>>> modes = {
        {{"PollWrite", "1"}},
        {{"Program", "buffer"}, {"BufferSize", "32"}},
    };
    for (const auto& keys : modes) {
        SCOPED_TRACE(keys.front().first);
        std::filesystem::remove(board.dir.File("sim-flash.bin"));
        for (const auto& [key, value] : keys) board.Set("Flash", key, value);
        const RunResult write = board.Run({"W", "-f", "data.bin", "-s", "131072"});
        EXPECT_EQ(write.status, 0) << write.out;
        EXPECT_EQ(ChipBytes(board, 131072, kBytes), data);
        ExpectNoBoardFault(board.Log());
        board.Set("Flash", "PollWrite", "0");
    }
}

// ---------------------------------------------------------------------------------------------
// Failures of the adapter: the message, status 1, and the data file of R left as it was.

class FtdiSimFailures : public testing::TestWithParam<DriverFailure> {};

TEST_P(FtdiSimFailures, MessageStatusOneAndTheFileKept) {
    REQUIRE_DEMO();
    const DriverFailure c = GetParam();
    DriverBoard board(std::string("ftdi-failure-") + c.name);
    board.On("ftdi-sim", "30000000").Set(c.section, c.key, c.value);
    ExpectReadFailsKeepingTheFile(board, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FtdiSimFailures,
    testing::Values(
        DriverFailure{"noDevice", "Cable", "Serial", "FT000042",
                    "Cannot open JTAG port: no FTDI device 0403:6010 serial FT000042 found (connected: 0403:6010 "
                    "serial BSRSIM01 \"Emulated FT2232H\"); a user who is not root needs "
                    "udev/60-bsrflash-ftdi.rules installed to see the adapter !"},
        DriverFailure{"permission", "Simulator", "FtdiRefuse", "permission",
                    "Cannot open JTAG port: no permission to open the FTDI device 0403:6010 interface A at "
                    "/dev/bus/usb/001/002 (libftdi -4: libusb_open() failed); install udev/60-bsrflash-ftdi.rules from the bsrflash sources into "
                    "/etc/udev/rules.d and plug it in again, or run as root !"},
        DriverFailure{"busy", "Simulator", "FtdiRefuse", "busy",
                    "Cannot open JTAG port: the FTDI device 0403:6010 interface A is busy: another program holds "
                    "it (libftdi -5: unable to claim usb device. Make sure the default FTDI driver is not in use) !"},
        DriverFailure{"interfaceTheChipLacks", "Cable", "Interface", "C",
                    "Cannot open JTAG port: the FTDI device 0403:6010 has no interface C (an FT2232H has A and B; "
                    "see Cable Interface) !"},
        DriverFailure{"notAnMpsse", "Simulator", "FtdiChip", "FT232R",
                    "Cannot open JTAG port: the FTDI device 0403:6010 interface A does not answer as an MPSSE "
                    "engine (a chip without one, such as the FT232R, cannot drive JTAG) !"},
        DriverFailure{"frequencyAboveTheChip", "Simulator", "FtdiChip", "FT2232D",
                    "Cannot open JTAG port: Cable Frequency 30000000 Hz is out of range for this chip (91 Hz to "
                    "6 MHz) !"},
        DriverFailure{"unpluggedMidRead", "Simulator", "FtdiUnplugAfter", "200000",
                    "FTDI JTAG cable failure: the FTDI device 0403:6010 interface A is gone (libftdi: usb bulk "
                    "write failed) !\nJTAG Flash read failure !"}),
    DriverFailure::Named);

// A build without libftdi1 (the Windows cross build) refuses the real adapter and says why.
TEST(FtdiDriver, RefusedWhereTheBuildHasNoLibftdi) {
    REQUIRE_DEMO();
    if (LibFtdiAvailable()) GTEST_SKIP() << "this build has libftdi1";
    DriverBoard board("ftdi-unavailable");
    board.Set("Cable", "Driver", "ftdi");
    const RunResult r = board.Run({"T"});
    EXPECT_EQ(r.status, 1);
#ifdef _WIN32
    const std::string reason =
        "driver ftdi is not available on Windows (the Windows build has no libftdi1); use Driver=parport, which "
        "goes through the inpout driver, or Driver=remote";
#else
    const std::string reason =
        "driver ftdi not available in this build (libftdi1 was not found when it was configured)";
#endif
    EXPECT_EQ(From(r.out, "Cannot open"), "Cannot open JTAG port: " + reason + " !\n" + kStop);
}

}  // namespace
