// Ctrl-C in the middle of W, E and R on the simulated board, and the progress line on a
// terminal, through the built tool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LiveRun.h"
#include "support/DemoBoard.h"

namespace {

#define REQUIRE_DEMO()                                               \
    do {                                                             \
        if (!DemoBoard::Available()) GTEST_SKIP() << "no demo board"; \
    } while (0)

const std::string kInterrupted = "\nInterrupted !\n*** STOP ***\n";

// The demo wires the flash's data bus byte-swapped: a file word is a swapped chip word.
std::vector<uint8_t> ToChipOrder(std::vector<uint8_t> data) {
    for (size_t i = 0; i + 1 < data.size(); i += 2) std::swap(data[i], data[i + 1]);
    return data;
}

// Words [0, k) of `image` are `before`, words from k up to `after`'s size are `after`, for some
// word k: the state of a walk stopped between two words.
bool StoppedBetweenWords(const std::vector<uint8_t>& image, const std::vector<uint8_t>& before,
                         const std::vector<uint8_t>& after, size_t& stoppedAt) {
    if (image.size() < after.size() || before.size() < after.size()) return false;
    size_t k = 0;
    while (k + 1 < after.size() && image[k] == before[k] && image[k + 1] == before[k + 1]) k += 2;
    stoppedAt = k;
    for (size_t i = k; i < after.size(); ++i)
        if (image[i] != after[i]) return false;
    return true;
}

std::vector<std::string> WithFcd(std::vector<std::string> args, DemoBoard& board) {
    args.push_back("-c");
    args.push_back(board.Fcd());
    return args;
}

// What the board's log says of the device at the end, and that it noted no fault.
void ExpectLeftSafe(DemoBoard& board) {
    EXPECT_EQ(board.Faults(), "");
    EXPECT_NE(ReadTextFile(board.Log()).find("end: device out of EXTEST (instruction IDCODE, Test-Logic-Reset)\n"),
              std::string::npos)
        << ReadTextFile(board.Log());
}

// Runs W of `file` on `board`, sends SIGINT once the write is under way, and checks that the run
// ended as a stop: status 130, "Interrupted !" and "*** STOP ***" last, no failure line.
void InterruptWrite(DemoBoard& board, const std::string& file) {
    LiveRun run(BSRFLASH_BINARY, WithFcd({"W", "-f", file}, board), board.File(""), false);
    ASSERT_TRUE(run.WaitFor("[Write]\n")) << run.Output();
    ASSERT_TRUE(run.WaitFor("  1%", run.Output().find("[Write]"))) << run.Output();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Finish(), 130);
    const std::string& out = run.Output();
    ASSERT_GE(out.size(), kInterrupted.size());
    EXPECT_EQ(out.substr(out.size() - kInterrupted.size()), kInterrupted) << out;
    EXPECT_EQ(out.find("failure"), std::string::npos) << out;
}

TEST(Interrupt, WriteStopsBetweenWordsWithTheImageSaved) {
    REQUIRE_DEMO();
    DemoBoard board("interrupt-write");
    const std::vector<uint8_t> data = PatternBytes(1 << 20, 11);
    ASSERT_TRUE(WriteBytes(board.File("big.bin"), data));
    InterruptWrite(board, "big.bin");
    if (HasFatalFailure()) return;
    // The image holds the words written before the stop and nothing after them.
    const std::vector<uint8_t> image = board.ImageBytes();
    ASSERT_EQ(image.size(), static_cast<size_t>(DemoBoard::kFlashSize));
    size_t stoppedAt = 0;
    EXPECT_TRUE(StoppedBetweenWords(image, ToChipOrder(data), std::vector<uint8_t>(data.size(), 0xFF), stoppedAt));
    EXPECT_GT(stoppedAt, 0u);
    EXPECT_LT(stoppedAt, data.size());
    ExpectLeftSafe(board);
}

TEST(Interrupt, EraseStopsBetweenBlocksOnATerminal) {
    REQUIRE_DEMO();
    DemoBoard board("interrupt-erase");
    // One block (and one sector) per flash word, so the erase has many steps.
    board.Set("Flash", "Block", "2,1048576");
    board.Set("Simulator", "Sectors", "2,1048576");
    const std::vector<uint8_t> data = PatternBytes(1 << 16, 12);
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), data));
    ASSERT_EQ(board.Run({"W", "-f", "data.bin"}).status, 0);
    LiveRun run(BSRFLASH_BINARY, WithFcd({"E", "-l", "0x80000"}, board), board.File(""), true);
    ASSERT_TRUE(run.WaitFor("Erase block 0x")) << run.Output();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Finish(), 130);
    const std::string& out = run.Output();
    EXPECT_NE(out.find("\r\x1b[K\r\nInterrupted !\r\n*** STOP ***\r\n"), std::string::npos) << out;
    size_t stoppedAt = 0;
    EXPECT_TRUE(StoppedBetweenWords(board.ImageBytes(), std::vector<uint8_t>(data.size(), 0xFF), ToChipOrder(data),
                                    stoppedAt));
    ExpectLeftSafe(board);
}

// A device that gives nothing (a terminal nobody types on) as V's data file: the first SIGTERM
// ends the wait for its bytes.
TEST(Interrupt, FirstSignalEndsTheWaitForADevicesData) {
    REQUIRE_DEMO();
    DemoBoard board("interrupt-device");
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    LiveRun run(BSRFLASH_BINARY, WithFcd({"V", "-f", slave, "-l", "4"}, board), board.File(""), false);
    ASSERT_TRUE(run.WaitFor("Total Byte:")) << run.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the read
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Finish(), 130);
    close(master);
    const std::string& out = run.Output();
    ASSERT_GE(out.size(), kInterrupted.size());
    EXPECT_EQ(out.substr(out.size() - kInterrupted.size()), kInterrupted) << out;
    EXPECT_EQ(out.find("failure"), std::string::npos) << out;
}

TEST(Interrupt, ReadKeepsTheOldFileAndLeavesNoTemporaryFile) {
    REQUIRE_DEMO();
    DemoBoard board("interrupt-read");
    ASSERT_TRUE(WriteTextFile(board.File("old.bin"), "what was there"));
    const std::vector<std::string> before = board.Entries();
    LiveRun run(BSRFLASH_BINARY, WithFcd({"R", "-f", "old.bin", "-l", "0x200000"}, board), board.File(""), false);
    ASSERT_TRUE(run.WaitFor("[Read]\n")) << run.Output();
    ASSERT_TRUE(run.WaitFor("  1%", run.Output().find("[Read]"))) << run.Output();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Finish(), 130);
    const std::string& out = run.Output();
    EXPECT_EQ(out.substr(out.size() - kInterrupted.size()), kInterrupted) << out;
    EXPECT_EQ(ReadTextFile(board.File("old.bin")), "what was there");
    std::vector<std::string> after = board.Entries();
    std::erase_if(after, [](const std::string& n) { return n == "flash.bin" || n == "board.log"; });
    std::vector<std::string> expected = before;
    std::erase_if(expected, [](const std::string& n) { return n == "flash.bin" || n == "board.log"; });
    EXPECT_EQ(after, expected);
    ExpectLeftSafe(board);
}

// An SVF export goes out as the scans come, into a new file beside the target; a stop removes
// it and leaves the old file as it was.
TEST(Interrupt, ExportRemovesThePartWrittenAndKeepsTheOldFile) {
    REQUIRE_DEMO();
    DemoBoard board("interrupt-export");
    board.Set("Cable", "Driver", "svf");
    board.Set("Cable", "File", "out.svf");
    ASSERT_TRUE(WriteTextFile(board.File("out.svf"), "old\n"));
    ASSERT_TRUE(WriteBytes(board.File("big.bin"), PatternBytes(1 << 20, 15)));
    const std::vector<std::string> before = board.Entries();
    LiveRun run(BSRFLASH_BINARY, WithFcd({"W", "-f", "big.bin"}, board), board.File(""), false);
    ASSERT_TRUE(run.WaitFor("[Write]\n")) << run.Output();
    ASSERT_TRUE(run.WaitFor("  1%", run.Output().find("[Write]"))) << run.Output();
    // The file being written holds the header and the scans so far.
    std::string part;
    for (const std::string& name : board.Entries())
        if (name.rfind("out.svf.", 0) == 0) part = name;
    ASSERT_FALSE(part.empty());
    const std::string head = ReadTextFile(board.File(part));
    EXPECT_EQ(head.rfind("// SVF written by bsrflash ", 0), 0u) << head.substr(0, 200);
    EXPECT_NE(head.find("SDR "), std::string::npos);
    run.Signal(SIGINT);
    EXPECT_EQ(run.Finish(), 130);
    const std::string& out = run.Output();
    ASSERT_GE(out.size(), kInterrupted.size());
    EXPECT_EQ(out.substr(out.size() - kInterrupted.size()), kInterrupted) << out;
    EXPECT_EQ(ReadTextFile(board.File("out.svf")), "old\n");
    EXPECT_EQ(board.Entries(), before);
}

#ifdef BSRFLASH_SIM_BINARY
// A second Ctrl-C ends the tool at once, even while the first one waits for the cable: the
// board is served by bsrflash-sim, which is frozen (SIGSTOP) mid-read so that the tool's stop
// cannot finish; the tool then ends by the signal, without its own last lines.
TEST(Interrupt, ASecondCtrlCEndsAtOnce) {
    REQUIRE_DEMO();
    DemoBoard board("interrupt-twice");
    LiveRun server(BSRFLASH_SIM_BINARY, {"-p", "0", "-n", "1", board.Fcd()}, board.File(""), false);
    ASSERT_TRUE(server.WaitFor("\n")) << server.Output();
    const std::string& said = server.Output();
    const size_t colon = said.rfind(':');
    ASSERT_NE(colon, std::string::npos) << said;
    const std::string port = said.substr(colon + 1, said.find('\n', colon) - colon - 1);
    board.Set("Cable", "Driver", "remote");
    board.Set("Cable", "Host", "127.0.0.1");
    board.Set("Cable", "Port", port);
    ASSERT_TRUE(WriteTextFile(board.File("old.bin"), "what was there"));
    const auto before = board.Entries();
    LiveRun run(BSRFLASH_BINARY, WithFcd({"R", "-f", "old.bin", "-l", "0x200000"}, board), board.File(""), false);
    ASSERT_TRUE(run.WaitFor("[Read]\n")) << run.Output();
    ASSERT_TRUE(run.WaitFor("  1%", run.Output().find("[Read]"))) << run.Output();
    server.Signal(SIGSTOP);
    run.Signal(SIGINT);
    ASSERT_TRUE(run.SignalTaken(SIGINT));
    run.Signal(SIGINT);
    EXPECT_EQ(run.Finish(), 128 + SIGINT);
    EXPECT_EQ(run.Output().find("Interrupted !"), std::string::npos) << run.Output();
    EXPECT_EQ(run.Output().find("failure"), std::string::npos) << run.Output();
    EXPECT_EQ(ReadTextFile(board.File("old.bin")), "what was there");
    EXPECT_EQ(board.Entries(), before);  // the file R was reading into is gone too
    server.Signal(SIGCONT);
    server.Signal(SIGTERM);
    server.Finish();
}
#endif

// Ctrl-C in the middle of W through each of the probe cables (XVC through a bsrflash-sim --xvc
// server, the others emulated): status 130, the stop line, the device left out of EXTEST without
// a fault, and the in-process board then reads back the words written before the stop.
struct ProbeCable {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    bool xvcServer = false;
};

class InterruptProbes : public ::testing::TestWithParam<ProbeCable> {};

TEST_P(InterruptProbes, WriteStopsWithTheWrittenWordsReadable) {
    REQUIRE_DEMO();
    const ProbeCable& cable = GetParam();
    DemoBoard board(std::string("interrupt-probe-") + cable.name);
    for (const auto& [key, value] : cable.keys) board.Set("Cable", key, value);
    std::unique_ptr<LiveRun> server;
    if (cable.xvcServer) {
#ifdef BSRFLASH_SIM_BINARY
        server = std::make_unique<LiveRun>(BSRFLASH_SIM_BINARY,
                                           std::vector<std::string>{"--xvc", "-p", "0", "-n", "1", board.Fcd()},
                                           board.File(""), false);
        ASSERT_TRUE(server->WaitFor("\n")) << server->Output();
        const std::string& said = server->Output();
        const size_t colon = said.rfind(':');
        ASSERT_NE(colon, std::string::npos) << said;
        board.Set("Cable", "Port", said.substr(colon + 1, said.find('\n', colon) - colon - 1));
#else
        GTEST_SKIP() << "no bsrflash-sim in this build";
#endif
    }
    const std::vector<uint8_t> data = PatternBytes(1 << 20, 14);
    ASSERT_TRUE(WriteBytes(board.File("big.bin"), data));
    InterruptWrite(board, "big.bin");
    if (HasFatalFailure()) return;
    if (server) {
        EXPECT_EQ(server->Finish(), 0) << server->Output();  // it ends after its one client
    }
    ExpectLeftSafe(board);

    size_t stoppedAt = 0;
    ASSERT_TRUE(StoppedBetweenWords(board.ImageBytes(), ToChipOrder(data), std::vector<uint8_t>(data.size(), 0xFF),
                                    stoppedAt));
    ASSERT_GT(stoppedAt, 0u);
    ASSERT_LT(stoppedAt, data.size());
    board.Set("Cable", "Driver", "sim");
    const RunResult back = board.Run({"R", "-f", "back.bin", "-l", std::to_string(stoppedAt)});
    ASSERT_EQ(back.status, 0) << back.out;
    EXPECT_EQ(ReadBytes(board.File("back.bin")), std::vector<uint8_t>(data.begin(), data.begin() + stoppedAt));
}

INSTANTIATE_TEST_SUITE_P(
    Cables, InterruptProbes,
    ::testing::Values(ProbeCable{"xvc", {{"Driver", "xvc"}, {"Host", "127.0.0.1"}}, true},
                      ProbeCable{"gpio", {{"Driver", "gpio-sim"}, {"Tck", "11"}, {"Tms", "25"}, {"Tdi", "10"},
                                          {"Tdo", "9"}, {"Trst", "7"}}},
                      ProbeCable{"jlink", {{"Driver", "jlink-sim"}, {"Frequency", "12000000"}}},
                      ProbeCable{"dap", {{"Driver", "cmsis-dap-sim"}, {"Frequency", "10000000"}}}),
    [](const ::testing::TestParamInfo<ProbeCable>& info) { return std::string(info.param.name); });

// On a terminal: one line redrawn in place with percent, bytes, rate, elapsed and remaining
// time; any other text clears it first.
TEST(Progress, OneLineRedrawnInPlaceOnATerminal) {
    REQUIRE_DEMO();
    DemoBoard board("progress-terminal");
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), PatternBytes(1 << 16, 13)));
    LiveRun run(BSRFLASH_BINARY, WithFcd({"A", "-v", "-f", "data.bin"}, board), board.File(""), true);
    EXPECT_EQ(run.Finish(), 0);
    const std::string& out = run.Output();
    for (const char* part : {"[Write]\r\n\rWrite   0%  0 of 65536 bytes  -- B/s  elapsed 0:00  left --:--\x1b[K",
                             "\rErase block 0x0   0%  0 of 65536 bytes", "[Verify]\r\n\rVerify   0%  128 of 65536 bytes",
                             "\r\x1b[KOK  \r\n", " of 65536 bytes  ", "/s  elapsed ", "  left "})
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
    // Far fewer redraws than reports (one every 64 words: 512 for each walk).
    size_t redraws = 0;
    for (size_t at = out.find("\rWrite "); at != std::string::npos; at = out.find("\rWrite ", at + 1)) ++redraws;
    EXPECT_GE(redraws, 1u);
    EXPECT_LT(redraws, 100u);
    EXPECT_EQ(out.find("%\b\b\b\b"), std::string::npos) << "no bare percentage on a terminal";
    EXPECT_EQ(board.Faults(), "");
}

}  // namespace

namespace {
// The run record (--report) of a run stopped by Ctrl-C says so, with the stop as its error.
TEST(Interrupt, TheRunRecordTellsOfTheStop) {
    REQUIRE_DEMO();
    DemoBoard board("interrupt-report");
    ASSERT_TRUE(WriteBytes(board.File("big.bin"), PatternBytes(1 << 20, 13)));
    LiveRun run(BSRFLASH_BINARY, WithFcd({"W", "-f", "big.bin", "--report", "run.json"}, board), board.File(""),
                false);
    ASSERT_TRUE(run.WaitFor("  1%", 0)) << run.Output();
    run.Signal(SIGINT);
    EXPECT_EQ(run.Finish(), 130);
    const std::string record = ReadTextFile(board.File("run.json"));
    EXPECT_NE(record.find("\"result\": \"interrupted\""), std::string::npos) << record;
    EXPECT_NE(record.find("\"exit_code\": 130"), std::string::npos) << record;
    EXPECT_NE(record.find("\"error\": \"Interrupted !\""), std::string::npos) << record;
    EXPECT_NE(record.find("{\"name\": \"Write\""), std::string::npos) << record;
    EXPECT_NE(record.find("\"result\": \"interrupted\"}"), std::string::npos) << record;
    ExpectLeftSafe(board);
}
}  // namespace
