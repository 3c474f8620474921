// One simulated flash image, one user at a time: a run or a server holds the image locked, and
// another run on it fails at once naming the image and the holder, so that no update is lost.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "SimServerProcess.h"
#include "support/DemoBoard.h"
#include "support/RunBinary.h"

#ifndef BSRFLASH_SIM_BINARY
#define BSRFLASH_SIM_BINARY ""
#endif

namespace {

const std::string kExamples = std::string(BSRFLASH_SOURCE_DIR) + "/examples";
const std::string kSuccess = "\n>>> SUCCESS <<<\n";
const std::string kStop = "*** STOP ***\n";

bool DemoAvailable() {
    return std::filesystem::exists(kExamples + "/demo.fcd") && std::filesystem::exists(BSRFLASH_SIM_BINARY);
}

// The demo FCD with an absolute BSDL path and the given cable; the image stays sim-flash.bin.
std::string DemoFcd(const std::string& cable) {
    std::string text = ReadTextFile(kExamples + "/demo.fcd");
    text = std::regex_replace(text, std::regex("Device=demo.bsd"), "Device=" + kExamples + "/demo.bsd");
    return std::regex_replace(text, std::regex("\\[Cable\\]\\nDriver=sim"), "[Cable]\n" + cable);
}

// A program bounded by a minute, whatever it waits for.
RunResult RunBounded(const std::string& binary, const std::vector<std::string>& args, const std::string& dir) {
    static const std::string timeoutPath = FindInPath("timeout");
    if (timeoutPath.empty()) return RunBinary(binary, args, dir);
    std::vector<std::string> bounded{"60", binary};
    bounded.insert(bounded.end(), args.begin(), args.end());
    return RunBinary(timeoutPath, bounded, dir);
}

RunResult RunTool(const std::vector<std::string>& args, const std::string& dir) {
    return RunBounded(BSRFLASH_BINARY, args, dir);
}

// bsrflash-sim holds the image while it serves: a run of the in-process board on the same image
// and a second server are refused at once, naming the server's process; once it has ended,
// the image is free again.
TEST(ImageLock, ServerHoldsTheImageWhileServing) {
    if (!DemoAvailable()) GTEST_SKIP() << "no demo board or bsrflash-sim";
    ScratchDir dir("image-lock-server");
    WriteTextFile(dir.File("local.fcd"), DemoFcd("Driver=sim"));
    WriteTextFile(dir.File("served.fcd"), DemoFcd("Driver=remote"));
    WriteBytes(dir.File("data.bin"), PatternBytes(512, 1));
    SimServerProcess server(BSRFLASH_SIM_BINARY, {"-p", "0", "served.fcd"}, dir.path());
    ASSERT_TRUE(server.Started()) << server.Output();
    const std::vector<uint8_t> before = ReadBytes(dir.File("sim-flash.bin"));
    ASSERT_EQ(before.size(), 2u * 1024 * 1024);
    const std::string holder = "flash image sim-flash.bin is in use by process " + std::to_string(server.Pid()) +
                               " (another run or bsrflash-sim)";

    const RunResult w = RunTool({"W", "-c", "local.fcd", "-f", "data.bin"}, dir.path());
    EXPECT_EQ(w.status, 1);
    const std::string tail = "\n[Setup JTAG Port]\nCannot open JTAG port: " + holder + " !\n" + kStop;
    ASSERT_GE(w.out.size(), tail.size()) << w.out;
    EXPECT_EQ(w.out.substr(w.out.size() - tail.size()), tail);
    EXPECT_EQ(ReadBytes(dir.File("sim-flash.bin")), before);

    const RunResult second = RunBounded(BSRFLASH_SIM_BINARY, {"-p", "0", "-n", "1", "served.fcd"}, dir.path());
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "bsrflash-sim: cannot build the board of served.fcd: " + holder + " !\n");

    EXPECT_EQ(server.Stop(SIGTERM), 0);
    const RunResult after = RunTool({"W", "-c", "local.fcd", "-f", "data.bin"}, dir.path());
    EXPECT_EQ(after.status, 0) << after.out;
    const std::vector<uint8_t> image = ReadBytes(dir.File("sim-flash.bin"));
    ASSERT_EQ(image.size(), before.size());
    EXPECT_NE(image, before);
}

// Two runs started together on one image, each writing its own block: a run that reports
// SUCCESS finds its data in the image afterwards; a run that cannot have the image says why.
TEST(ImageLock, ConcurrentRunsLoseNoUpdate) {
    if (!DemoAvailable()) GTEST_SKIP() << "no demo board or bsrflash-sim";
    // Each run in a folder of its own (the BSDL work files are made in the working folder), both
    // on one image.
    ScratchDir dir("image-lock-concurrent");
    const std::string fcd = std::regex_replace(DemoFcd("Driver=sim"), std::regex("Image=sim-flash.bin"),
                                               "Image=" + dir.File("sim-flash.bin"));
    ScratchDir dirA("image-lock-concurrent-a");
    ScratchDir dirB("image-lock-concurrent-b");
    for (const ScratchDir* d : {&dir, &dirA, &dirB}) WriteTextFile(d->File("board.fcd"), fcd);
    ASSERT_EQ(RunTool({"T", "-c", "board.fcd"}, dir.path()).status, 0);  // makes the image
    constexpr size_t kSize = 16 * 1024;
    const std::vector<uint8_t> first = PatternBytes(kSize, 2);
    const std::vector<uint8_t> second = PatternBytes(kSize, 3);
    WriteBytes(dirA.File("first.bin"), first);
    WriteBytes(dirB.File("second.bin"), second);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        RunResult a;
        RunResult b;
        std::thread ta([&] { a = RunTool({"W", "-c", "board.fcd", "-f", "first.bin", "-s", "65536"}, dirA.path()); });
        std::thread tb([&] { b = RunTool({"W", "-c", "board.fcd", "-f", "second.bin", "-s", "131072"}, dirB.path()); });
        ta.join();
        tb.join();
        const struct {
            const RunResult& run;
            const std::vector<uint8_t>& data;
            size_t at;
        } runs[] = {{a, first, 65536}, {b, second, 131072}};
        for (const auto& r : runs) {
            if (r.run.status == 0) {
                EXPECT_NE(r.run.out.find(kSuccess), std::string::npos);
                // The flash holds the data in the board's bit order: read it back.
                const RunResult back = RunTool({"R", "-c", "board.fcd", "-f", "back.bin", "-s", std::to_string(r.at),
                                                "-l", std::to_string(kSize)},
                                               dir.path());
                ASSERT_EQ(back.status, 0) << back.out;
                EXPECT_EQ(ReadBytes(dir.File("back.bin")), r.data) << "a run that succeeded lost its data";
            } else {
                EXPECT_EQ(r.run.status, 1);
                // The holder's process is named where the system still shows it; one that let go
                // just after the refusal is "another run".
                EXPECT_NE(r.run.out.find("Cannot open JTAG port: flash image " + dir.File("sim-flash.bin") +
                                          " is in use by "),
                          std::string::npos)
                    << r.run.out;
            }
        }
        // Programming only clears bits: erase both blocks for the next round.
        ASSERT_EQ(RunTool({"E", "-c", "board.fcd", "-s", "65536", "-l", "131072"}, dir.path()).status, 0);
    }
}

}  // namespace
