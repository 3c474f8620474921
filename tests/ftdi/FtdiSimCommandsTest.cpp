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
#include "support/CommandTable.h"
#include "support/DemoBoard.h"
#include "support/RunBinary.h"

namespace {

const std::string kExamples = std::string(BSRFLASH_SOURCE_DIR) + "/examples";
const std::string kStop = "*** STOP ***\n";

#define REQUIRE_DEMO()                                               \
    do {                                                             \
        if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board"; \
    } while (0)

// The demo board in a directory of its own, its files named relative to it (the FCD file
// board.fcd, the image sim-flash.bin, the log sim-board.log) so that runs in two directories
// print the same.
struct Board {
    explicit Board(const std::string& name) : dir(name) {
        text = SetIniValue(ReadTextFile(kExamples + "/demo.fcd"), "Chain", "Device", kExamples + "/demo.bsd");
        Save();
    }
    // The emulated adapter at 30 MHz, the demo flash's 20 us program time given as WriteDelay.
    Board& OnFtdiSim() {
        Set("Cable", "Driver", "ftdi-sim");
        Set("Cable", "Frequency", "30000000");
        return Set("Flash", "WriteDelay", "20");
    }
    Board& Set(const std::string& section, const std::string& key, const std::string& value) {
        text = SetIniValue(text, section, key, value);
        Save();
        return *this;
    }
    void Save() { WriteTextFile(dir.File("board.fcd"), text); }
    RunResult Run(std::vector<std::string> args) {
        args.insert(args.end(), {"-c", "board.fcd"});
        return RunBsrflash(args, dir.path());
    }
    std::string Log() const { return ReadTextFile(dir.File("sim-board.log")); }
    std::vector<uint8_t> Bytes(const std::string& name) const { return ReadBytes(dir.File(name)); }

    ScratchDir dir;
    std::string text;
};

// The board noted no fault in the last run (or the run never reached it).
void ExpectNoFault(const std::string& log) {
    EXPECT_TRUE(log.empty() || log.find(" 0 faults") != std::string::npos) << log;
    EXPECT_EQ(log.find("fault at"), std::string::npos) << log;
}

// ---------------------------------------------------------------------------------------------

TEST(FtdiSimCommands, SameOutputsAndFilesAsTheInProcessBoard) {
    REQUIRE_DEMO();
    Board local("ftdi-e2e-local");
    Board ftdi("ftdi-e2e-usb");
    ftdi.OnFtdiSim();
    for (const auto& [name, bytes] : CommandTable::Inputs()) {
        WriteBytes(local.dir.File(name), bytes);
        WriteBytes(ftdi.dir.File(name), bytes);
    }
    for (const auto& args : CommandTable::Runs()) {
        SCOPED_TRACE(CommandTable::Shown(args));
        const RunResult a = local.Run(args);
        const RunResult b = ftdi.Run(args);
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(b.err, "");
        EXPECT_EQ(ftdi.Bytes("sim-flash.bin"), local.Bytes("sim-flash.bin"));
        for (const std::string& file : CommandTable::Outputs())
            EXPECT_EQ(ftdi.Bytes(file), local.Bytes(file)) << file;
        ExpectNoFault(local.Log());
        ExpectNoFault(ftdi.Log());
    }
    // The data really went through the adapter: its engine clocked at 30 MHz.
    EXPECT_EQ(ftdi.Bytes("o2.bin"), CommandTable::WrittenData());
    EXPECT_NE(ftdi.Log().find(" clocks at 30000000 Hz"), std::string::npos) << ftdi.Log();
}

// A read walk queues a window of captured scans per flush, so the adapter answers a whole window
// in one USB round trip instead of one per word.
TEST(FtdiSimCommands, AReadCostsAtMostOneRoundTripPer32Words) {
    REQUIRE_DEMO();
    Board board("ftdi-read-trips");
    board.OnFtdiSim();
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
    Board board("ftdi-write-delay");
    board.OnFtdiSim();
    WriteBytes(board.dir.File("in.bin"), PatternBytes(256, 7));

    const RunResult clean = board.Run({"A", "-v", "-f", "in.bin", "-s", "65536"});
    EXPECT_EQ(clean.status, 0) << clean.out;
    ExpectNoFault(board.Log());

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
    Board local("ftdi-windows-local");
    Board ftdi("ftdi-windows-usb");
    ftdi.OnFtdiSim();
    constexpr size_t kBytes = 10240;  // 5120 words: five windows of 1024 and part of a sixth
    const std::vector<uint8_t> image = PatternBytes(kBytes, 9);
    std::vector<uint8_t> bad = image;
    bad[6001] ^= 0x10;
    for (Board* board : {&local, &ftdi}) {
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
    for (const auto& args : runs) {
        SCOPED_TRACE(CommandTable::Shown(args));
        const RunResult a = local.Run(args);
        const RunResult b = ftdi.Run(args);
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(ftdi.Bytes("sim-flash.bin"), local.Bytes("sim-flash.bin"));
        ExpectNoFault(ftdi.Log());
    }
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
std::vector<uint8_t> ChipBytes(const Board& board, size_t offset, size_t length) {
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
    Board board("ftdi-questions-later");
    // The demo chip takes 20 us; its CFI table gives 32 us as the longest.
    board.OnFtdiSim().Set("Flash", "PollWrite", "1").Set("Flash", "WordProgramTimeMax", "32");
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
        ExpectNoFault(board.Log());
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
    Board board("ftdi-slow-chip");
    board.OnFtdiSim().Set("Flash", "WriteDelay", "0").Set("Flash", "Poll", "data");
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
        ExpectNoFault(board.Log());
        board.Set("Flash", "PollWrite", "0");
    }
}

// ---------------------------------------------------------------------------------------------
// Failures of the adapter: the message, status 1, and the data file of R left as it was.

struct FailureCase {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    const char* message;  // the line the run prints before "*** STOP ***"
};

class FtdiSimFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(FtdiSimFailures, MessageStatusOneAndTheFileKept) {
    REQUIRE_DEMO();
    const FailureCase c = GetParam();
    Board board(std::string("ftdi-failure-") + c.name);
    board.OnFtdiSim().Set(c.section, c.key, c.value);
    const std::vector<uint8_t> old = PatternBytes(40, 4);
    WriteBytes(board.dir.File("keep.bin"), old);

    const RunResult r = board.Run({"R", "-f", "keep.bin", "-l", "65536"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err, "");
    const std::string tail = std::string(c.message) + "\n" + kStop;
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_EQ(board.Bytes("keep.bin"), old);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FtdiSimFailures,
    testing::Values(
        FailureCase{"noDevice", "Cable", "Serial", "FT000042",
                    "Cannot open JTAG port: no FTDI device 0403:6010 serial FT000042 found (connected: 0403:6010 "
                    "serial BSRSIM01 \"Emulated FT2232H\"); a user who is not root needs "
                    "udev/60-bsrflash-ftdi.rules installed to see the adapter !"},
        FailureCase{"permission", "Simulator", "FtdiRefuse", "permission",
                    "Cannot open JTAG port: no permission to open the FTDI device 0403:6010 interface A at "
                    "/dev/bus/usb/001/002 (libftdi -4: libusb_open() failed); install udev/60-bsrflash-ftdi.rules from the bsrflash sources into "
                    "/etc/udev/rules.d and plug it in again, or run as root !"},
        FailureCase{"busy", "Simulator", "FtdiRefuse", "busy",
                    "Cannot open JTAG port: the FTDI device 0403:6010 interface A is busy: another program holds "
                    "it (libftdi -5: unable to claim usb device. Make sure the default FTDI driver is not in use) !"},
        FailureCase{"interfaceTheChipLacks", "Cable", "Interface", "C",
                    "Cannot open JTAG port: the FTDI device 0403:6010 has no interface C (an FT2232H has A and B; "
                    "see Cable Interface) !"},
        FailureCase{"notAnMpsse", "Simulator", "FtdiChip", "FT232R",
                    "Cannot open JTAG port: the FTDI device 0403:6010 interface A does not answer as an MPSSE "
                    "engine (a chip without one, such as the FT232R, cannot drive JTAG) !"},
        FailureCase{"frequencyAboveTheChip", "Simulator", "FtdiChip", "FT2232D",
                    "Cannot open JTAG port: Cable Frequency 30000000 Hz is out of range for this chip (91 Hz to "
                    "6 MHz) !"},
        FailureCase{"unpluggedMidRead", "Simulator", "FtdiUnplugAfter", "200000",
                    "FTDI JTAG cable failure: the FTDI device 0403:6010 interface A is gone (libftdi: usb bulk "
                    "write failed) !\nJTAG Flash read failure !"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A build without libftdi1 (the Windows cross build) refuses the real adapter and says why.
TEST(FtdiDriver, RefusedWhereTheBuildHasNoLibftdi) {
    REQUIRE_DEMO();
    if (LibFtdiAvailable()) GTEST_SKIP() << "this build has libftdi1";
    Board board("ftdi-unavailable");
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
