// bsrflash-sim as a program (remote_bitbang, and XVC for the xvc driver): the tool's commands
// through it give what the in-process simulated board gives, OpenOCD sees the same board, and a
// server that goes away mid-command fails the command without a hang and without costing the
// user's files.
#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "LoopbackHelpers.h"
#include "SimServerProcess.h"
#include "support/BitBangRig.h"
#include "device/BsdlDevice.h"
#include "platform/Pause.h"
#include "platform/TcpSocket.h"
#include "sim/SimPortIo.h"
#include "support/CommandTable.h"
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
    return std::filesystem::exists(kExamples + "/demo.fcd") &&
           std::filesystem::exists(kExamples + "/demo.bsd") &&
           std::filesystem::exists(BSRFLASH_SIM_BINARY);
}

#define REQUIRE_DEMO()                                                          \
    do {                                                                        \
        if (!DemoAvailable()) GTEST_SKIP() << "no demo board or bsrflash-sim"; \
    } while (0)

// The demo FCD for a run in another directory: the BSDL path made absolute, the cable as given,
// image and log left relative (sim-flash.bin, sim-board.log) so both runs print the same.
std::string DemoFcd(const std::string& cable, const std::string& extra = "") {
    std::string text = ReadTextFile(kExamples + "/demo.fcd");
    text = std::regex_replace(text, std::regex("Device=demo.bsd"),
                              "Device=" + kExamples + "/demo.bsd");
    text = std::regex_replace(text, std::regex("\\[Cable\\]\\nDriver=sim"), "[Cable]\n" + cable);
    text = std::regex_replace(text, std::regex("\\[Simulator\\]\\n"), "[Simulator]\n" + extra);
    return text;
}
std::string RemoteCable(int port) { return "Driver=remote\nHost=127.0.0.1\nPort=" + std::to_string(port); }

// bsrflash bounded by a minute, whatever the server does.
RunResult RunTool(const std::vector<std::string>& args, const std::string& dir) {
    static const std::string timeoutPath = FindInPath("timeout");
    if (timeoutPath.empty()) return RunBinary(BSRFLASH_BINARY, args, dir);
    std::vector<std::string> bounded{"60", BSRFLASH_BINARY};
    bounded.insert(bounded.end(), args.begin(), args.end());
    return RunBinary(timeoutPath, bounded, dir);
}

// A demo board served by bsrflash-sim from its own directory, and the FCD the tool uses for it.
struct ServedBoard {
    explicit ServedBoard(const std::string& name, const std::string& extra = "")
        : dir(name), simulatorExtra(extra) {
        WriteTextFile(dir.File("board.fcd"), DemoFcd(RemoteCable(1), extra));
        server = std::make_unique<SimServerProcess>(BSRFLASH_SIM_BINARY,
                                                    std::vector<std::string>{"-p", "0", "board.fcd"},
                                                    dir.path());
        if (server->Started()) WriteTextFile(dir.File("board.fcd"), DemoFcd(RemoteCable(server->Port()), extra));
    }
    // Points the tool at another port (a proxy) instead.
    void UsePort(int port) { WriteTextFile(dir.File("board.fcd"), DemoFcd(RemoteCable(port), simulatorExtra)); }
    RunResult Run(std::vector<std::string> args) {
        args.push_back("-c");
        args.push_back("board.fcd");
        return RunTool(args, dir.path());
    }
    ScratchDir dir;
    std::string simulatorExtra;
    std::unique_ptr<SimServerProcess> server;
};

// ---------------------------------------------------------------------------------------------

TEST(SimServer, UsageAndRefusals) {
    REQUIRE_DEMO();
    ScratchDir dir("sim-usage");
    WriteTextFile(dir.File("board.fcd"), DemoFcd("Driver=sim"));
    ServedBoard busy("sim-busy-port");
    ASSERT_TRUE(busy.server->Started()) << busy.server->Output();
    const std::string busyPort = std::to_string(busy.server->Port());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;  // how the output begins
    } cases[] = {
        {{}, 255, "Usage: bsrflash-sim [-a address] [-p port] [-n clients] fcd-file\n"},
        {{"-p", "70000", "board.fcd"}, 255, "Usage: bsrflash-sim"},
        {{"-p", "12x", "board.fcd"}, 255, "Usage: bsrflash-sim"},
        {{"-n", "0", "board.fcd"}, 255, "Usage: bsrflash-sim"},
        {{"-p"}, 255, "Usage: bsrflash-sim"},
        {{"board.fcd", "other.fcd"}, 255, "Usage: bsrflash-sim"},
        {{"-x", "board.fcd"}, 255, "Usage: bsrflash-sim"},
        {{"--help"}, 0, "Usage: bsrflash-sim"},
        {{"missing.fcd"}, 1, "bsrflash-sim: cannot build the board of missing.fcd: "},
        {{"/dev/urandom"}, 1, "bsrflash-sim: cannot build the board of /dev/urandom: not a regular file !\n"},
        {{"-a", "localhost", "board.fcd"}, 1, "bsrflash-sim: listen address localhost is not a numeric IP address !\n"},
        {{"-p", busyPort, "board.fcd"}, 1, "bsrflash-sim: cannot listen on 127.0.0.1 port " + busyPort + " (Address already in use) !\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const RunResult r = RunBinary(BSRFLASH_SIM_BINARY, c.args, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out.rfind(c.output, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(busy.server->Stop(SIGTERM), 0);
}

// The flash-operation command table, once with the in-process board and once through
// bsrflash-sim: same statuses, same outputs, same files, same flash image after every step.
TEST(SimServer, CommandsGiveTheSameOutputsAndFilesAsTheInProcessBoard) {
    REQUIRE_DEMO();
    ScratchDir local("remote-e2e-local");
    WriteTextFile(local.File("board.fcd"), DemoFcd("Driver=sim"));
    ServedBoard remote("remote-e2e-served");
    ASSERT_TRUE(remote.server->Started()) << remote.server->Output();

    for (const auto& [name, bytes] : CommandTable::Inputs()) {
        WriteBytes(local.File(name), bytes);
        WriteBytes(remote.dir.File(name), bytes);
    }
    for (const auto& args : CommandTable::Runs()) {
        SCOPED_TRACE(CommandTable::Shown(args));
        std::vector<std::string> full = args;
        full.insert(full.end(), {"-c", "board.fcd"});
        const RunResult a = RunTool(full, local.path());
        const RunResult b = remote.Run(args);
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(b.err, "");
        EXPECT_EQ(ReadBytes(remote.dir.File("sim-flash.bin")), ReadBytes(local.File("sim-flash.bin")));
        for (const std::string& file : CommandTable::Outputs())
            EXPECT_EQ(ReadBytes(remote.dir.File(file)), ReadBytes(local.File(file))) << file;
        // Neither board noted a fault.
        for (const std::string& log : {ReadTextFile(local.File("sim-board.log")),
                                       ReadTextFile(remote.dir.File("sim-board.log"))})
            EXPECT_TRUE(log.empty() || log.find(" 0 faults") != std::string::npos) << log;
    }
    // The test's data really reached the flash.
    EXPECT_EQ(ReadBytes(remote.dir.File("o2.bin")), CommandTable::WrittenData());
    EXPECT_EQ(remote.server->Stop(SIGTERM), 0);
}

// bsrflash-sim serves the three-device demo chain as well: through the remote cable every command
// works with the other devices in BYPASS and no fault on the board, and a chain described
// wrongly stops before the flash's device enters EXTEST. One server per run (-n 1), so that
// its log, written as the client leaves, is the run's.
TEST(SimServer, ServesTheThreeDeviceChain) {
    REQUIRE_DEMO();
    if (!std::filesystem::exists(kExamples + "/demo-chain.fcd")) GTEST_SKIP() << "no three-device demo board";
    ScratchDir dir("remote-chain");
    const auto chainFcd = [](const std::string& cable) {
        std::string text = ReadTextFile(kExamples + "/demo-chain.fcd");
        text = std::regex_replace(text, std::regex("Device=demo.bsd"), "Device=" + kExamples + "/demo.bsd");
        return std::regex_replace(text, std::regex("\\[Cable\\]\\nDriver=sim"), "[Cable]\n" + cable);
    };
    WriteTextFile(dir.File("board.fcd"), chainFcd("Driver=sim"));
    WriteBytes(dir.File("in.bin"), PatternBytes(2048, 9));
    const auto run = [&](const std::vector<std::string>& args, const std::string& memberZero) {
        SimServerProcess server(BSRFLASH_SIM_BINARY, {"-p", "0", "-n", "1", "board.fcd"}, dir.path());
        EXPECT_TRUE(server.Started()) << server.Output();
        std::string tool = chainFcd(RemoteCable(server.Port()));
        tool = std::regex_replace(tool, std::regex("Member0=6,0x1BF06001"), "Member0=" + memberZero);
        WriteTextFile(dir.File("tool.fcd"), tool);
        std::vector<std::string> full = args;
        full.insert(full.end(), {"-c", "tool.fcd"});
        RunResult result = RunTool(full, dir.path());
        EXPECT_EQ(server.WaitExit(), 0) << server.Output();
        return result;
    };
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"T"}, {"A", "-v", "-f", "in.bin", "-s", "65536"},
          {"R", "-f", "out.bin", "-s", "65536", "-l", "2048"}, {"V", "-f", "in.bin", "-s", "65536"},
          {"E", "-v", "-s", "65536", "-l", "2048"}}) {
        SCOPED_TRACE(args[0]);
        const RunResult r = run(args, "6,0x1BF06001");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Get ID Register ... 3 devices\n"), std::string::npos) << r.out;
        const std::string log = ReadTextFile(dir.File("sim-board-chain.log"));
        ASSERT_NE(log.find("chain: 3 devices, the flash's device at place 1 entered EXTEST "), std::string::npos) << log;
        EXPECT_EQ(log.find("entered EXTEST 0 times\n") != std::string::npos, args[0] == "T") << log;
        EXPECT_NE(log.find(" 0 faults\n"), std::string::npos) << log;
    }
    EXPECT_EQ(ReadBytes(dir.File("out.bin")), PatternBytes(2048, 9));
    const RunResult wrong = run({"A", "-v", "-f", "in.bin", "-s", "65536"}, "5,0x1BF06001");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.out.find("member 0 (Member0=5,0x1BF06001) has 6 instruction bits, not 5 !\n"), std::string::npos)
        << wrong.out;
    const std::string log = ReadTextFile(dir.File("sim-board-chain.log"));
    EXPECT_NE(log.find("entered EXTEST 0 times\n"), std::string::npos) << log;
    EXPECT_NE(log.find("0 words programmed, 0 sectors erased, 0 faults\n"), std::string::npos) << log;
}

// Polled erase and programming through the server, where the remote cable asks the chip several
// questions per round trip: each poll mode, word by word or buffered, and the failures (a block
// that never finishes, a chip that gives up, a word that does not program) give the status,
// output and flash image of the in-process board.
TEST(SimServer, PolledCommandsGiveWhatTheInProcessBoardGives) {
    REQUIRE_DEMO();
    const std::string intel = "WriteCmd=0,40\nEraseCmd=0,60,0,D0,0,20,0,D0\n";
    struct Case {
        const char* name;
        std::string flash;      // [Flash] keys
        std::string simulator;  // [Simulator] keys
        std::vector<std::string> args;
        int status;
    };
    const std::vector<std::string> write = {"A", "-v", "-f", "in.bin", "-s", "131072"};
    const std::vector<std::string> erase = {"E", "-s", "24576", "-l", "8192"};  // block 3 alone
    const Case cases[] = {
        {"toggle, every word polled", "Poll=toggle\nPollWrite=1\nEraseDelay=1000\n", "EraseTimeMax=900\n", write, 0},
        {"data, 32-word buffer", "Poll=data\nProgram=buffer\nBufferSize=64\n", "BufferSize=32\n", write, 0},
        {"status, 16-word buffer", "Poll=status\nProgram=buffer\nBufferSize=32\n" + intel,
         "CommandSet=intel\nBufferSize=16\n", write, 0},
        {"toggle, a block that never finishes", "Poll=toggle\n", "FailErase=6100\nEraseTimeMax=5000\n", erase, 1},
        {"data, a chip that gives up", "Poll=data\n", "FailErase=6100\nEraseTimeMax=550\n", erase, 1},
        {"status, a word that does not program", "Poll=status\nPollWrite=1\n" + intel,
         "CommandSet=intel\nFailProgram=20010\nProgramTimeMax=40\n", write, 1},
    };
    const std::vector<uint8_t> data = PatternBytes(3000, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fcd = [&c](const std::string& cable) {
            return std::regex_replace(DemoFcd(cable, c.simulator), std::regex("\\[Flash\\]\\n"), "[Flash]\n" + c.flash);
        };
        ScratchDir local("remote-poll-local");
        WriteTextFile(local.File("board.fcd"), fcd("Driver=sim"));
        ServedBoard remote("remote-poll-served", c.simulator);
        ASSERT_TRUE(remote.server->Started()) << remote.server->Output();
        WriteTextFile(remote.dir.File("board.fcd"), fcd(RemoteCable(remote.server->Port())));
        WriteBytes(local.File("in.bin"), data);
        WriteBytes(remote.dir.File("in.bin"), data);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-c", "board.fcd"});
        const RunResult a = RunTool(args, local.path());
        const RunResult b = RunTool(args, remote.dir.path());
        EXPECT_EQ(a.status, c.status) << a.out;
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(remote.server->Stop(SIGTERM), 0);
        EXPECT_EQ(ReadBytes(remote.dir.File("sim-flash.bin")), ReadBytes(local.File("sim-flash.bin")));
    }
}

// Each client gets the board as the FCD describes it then: a changed setting counts from the
// next client on.
TEST(SimServer, EachClientGetsAFreshBoardFromTheFcd) {
    REQUIRE_DEMO();
    ServedBoard board("remote-fresh-board");
    ASSERT_TRUE(board.server->Started()) << board.server->Output();
    const RunResult ok = board.Run({"T"});
    EXPECT_EQ(ok.status, 0) << ok.out;
    WriteTextFile(board.dir.File("board.fcd"),
                  DemoFcd(RemoteCable(board.server->Port()), "IdCode=0x12345679\n"));
    const RunResult bad = board.Run({"T"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.out.find("ID CODE ERROR (0x12345679)"), std::string::npos) << bad.out;
    EXPECT_EQ(board.server->Stop(SIGINT), 0);
}

// bsrflash-sim --xvc as a program, with the tool's xvc driver: A -v puts the data into the
// flash image (in chip order: the demo wires its data bus byte-swapped), saved as the client
// leaves, and R gives it back.
TEST(SimServer, ServesOverXvcToTheXvcDriver) {
    REQUIRE_DEMO();
    ScratchDir dir("xvc-served");
    WriteTextFile(dir.File("board.fcd"), DemoFcd("Driver=sim"));
    SimServerProcess server(BSRFLASH_SIM_BINARY, {"--xvc", "-p", "0", "board.fcd"}, dir.path());
    ASSERT_TRUE(server.Started()) << server.Output();
    EXPECT_NE(server.Output().find(" over XVC on 127.0.0.1:"), std::string::npos) << server.Output();
    WriteTextFile(dir.File("board.fcd"),
                  DemoFcd("Driver=xvc\nHost=127.0.0.1\nPort=" + std::to_string(server.Port())));
    const std::vector<uint8_t> data = PatternBytes(6000, 15);
    WriteBytes(dir.File("in.bin"), data);
    const RunResult all = RunTool({"A", "-v", "-f", "in.bin", "-s", "0x20000", "-c", "board.fcd"}, dir.path());
    EXPECT_EQ(all.status, 0) << all.out;
    EXPECT_NE(all.out.find(kSuccess), std::string::npos) << all.out;
    const std::vector<uint8_t> image = ReadBytes(dir.File("sim-flash.bin"));
    ASSERT_EQ(image.size(), 2u * 1024 * 1024);
    std::vector<uint8_t> fileOrder(data.size());
    for (size_t i = 0; i < data.size(); ++i) fileOrder[i] = image[0x20000 + (i ^ 1)];
    EXPECT_EQ(fileOrder, data);
    EXPECT_EQ(image[0x20000 - 1], 0xFF);
    EXPECT_EQ(image[0x20000 + data.size()], 0xFF);

    const RunResult read = RunTool({"R", "-f", "out.bin", "-s", "0x20000", "-l", "6000", "-c", "board.fcd"}, dir.path());
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(ReadBytes(dir.File("out.bin")), data);
    const std::string log = ReadTextFile(dir.File("sim-board.log"));
    EXPECT_NE(log.find(", 0 faults"), std::string::npos) << log;
    EXPECT_NE(log.find("xvc client: "), std::string::npos) << log;
    EXPECT_EQ(server.Stop(SIGTERM), 0) << server.Output();
}

// A session still open when the server is told to end: the image is saved first.
TEST(SimServer, SignalSavesTheImageOfTheClientStillConnected) {
    REQUIRE_DEMO();
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ServedBoard board("remote-signal-save");
        ASSERT_TRUE(board.server->Started()) << board.server->Output();
        const std::vector<uint8_t> data = PatternBytes(64, 9);
        WriteBytes(board.dir.File("in.bin"), data);
        // The proxy keeps the server's side of the session open after the tool has left.
        FaultyProxy proxy(board.server->Port(), board.server->Pid(), FaultyProxy::Fault::HoldOpen, 0);
        board.UsePort(proxy.Port());
        const RunResult w = board.Run({"W", "-f", "in.bin", "-s", "4096"});
        EXPECT_EQ(w.status, 0) << w.out;
        const auto written = [&] {
            const std::vector<uint8_t> image = ReadBytes(board.dir.File("sim-flash.bin"));
            if (image.size() != 2u * 1024 * 1024) return std::vector<uint8_t>();
            return std::vector<uint8_t>(image.begin() + 4096, image.begin() + 4096 + 64);
        };
        EXPECT_EQ(written(), std::vector<uint8_t>(64, 0xFF)) << "saved before the session ended";
        EXPECT_EQ(board.server->Stop(signal), 0);
        const std::vector<uint8_t> saved = written();
        ASSERT_EQ(saved.size(), 64u);
        EXPECT_NE(saved, std::vector<uint8_t>(64, 0xFF));
    }
}

// Raw protocol bytes: unknown ones are skipped and counted in the log, reads still answered,
// and the board is saved when the client leaves (with -n 1 the server then ends by itself).
TEST(SimServer, UnknownBytesAreCountedAndReadsStillAnswered) {
    REQUIRE_DEMO();
    ScratchDir dir("remote-unknown");
    WriteTextFile(dir.File("board.fcd"), DemoFcd("Driver=remote"));
    SimServerProcess server(BSRFLASH_SIM_BINARY, {"-p", "0", "-n", "1", "board.fcd"}, dir.path());
    ASSERT_TRUE(server.Started()) << server.Output();
    TcpSocket client;
    std::string error;
    ASSERT_EQ(TcpSocket::Connect("127.0.0.1", server.Port(), 5000, client, error),
              TcpSocket::ConnectStatus::Connected) << error;
    // Reset the TAP by TMS (IDCODE selected), then read the first ID bit twice over.
    const std::string requests = std::string("r") + "2626262626" + "\x01zz\xff" + "0404" + "R" +
                                 "RR" + "Bb" + "Q";
    ASSERT_TRUE(SendAll(client, requests));
    const std::string answers = ReadSome(client, 16, 5000);
    EXPECT_EQ(answers.size(), 3u) << answers;
    for (char answer : answers) EXPECT_TRUE(answer == '0' || answer == '1');
    client.Close();
    EXPECT_EQ(server.WaitExit(), 0);
    const std::string log = ReadTextFile(dir.File("sim-board.log"));
    EXPECT_NE(log.find("4 unknown bytes skipped"), std::string::npos) << log;
}

// ---------------------------------------------------------------------------------------------
// The server lost in the middle of a command: a message, a failed command, no hang, the data
// file untouched. The command stops where the loss is noticed: no progress, no mismatch lines
// for the words that could not be read, no "OK" after the message.

TEST(SimServer, LostServerFailsTheCommandAndKeepsTheFile) {
    REQUIRE_DEMO();
    struct Case {
        const char* name;
        FaultyProxy::Fault fault;
        std::vector<std::string> args;
        const char* message;
        const char* commandFailure;
    } cases[] = {
        {"killed during a read", FaultyProxy::Fault::Kill, {"R", "-f", "keep.bin", "-l", "4096"},
         "closed the connection", "JTAG Flash read failure !\n"},
        {"killed during a write", FaultyProxy::Fault::Kill, {"W", "-f", "in.bin"},
         "closed the connection", "JTAG Flash write failure !\n"},
        // All ones on the erased flash: every word read after the loss would be a mismatch.
        {"killed during a verify", FaultyProxy::Fault::Kill, {"V", "-f", "ones.bin"},
         "closed the connection", "JTAG Flash verify failure !\n"},
        {"malformed answers", FaultyProxy::Fault::Corrupt, {"R", "-f", "keep.bin", "-l", "4096"},
         "malformed answer 0x58", "JTAG Flash read failure !\n"},
        {"stops answering", FaultyProxy::Fault::Stall, {"R", "-f", "keep.bin", "-l", "4096"},
         "did not answer within 5000 ms", "JTAG Flash read failure !\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServedBoard board("remote-lost");
        ASSERT_TRUE(board.server->Started()) << board.server->Output();
        const std::vector<uint8_t> kept = PatternBytes(40, 4);
        WriteBytes(board.dir.File("keep.bin"), kept);
        WriteBytes(board.dir.File("in.bin"), PatternBytes(4096, 5));
        WriteBytes(board.dir.File("ones.bin"), std::vector<uint8_t>(4096, 0xFF));
        // Well past the device check, well before the end of the command's traffic.
        FaultyProxy proxy(board.server->Port(), board.server->Pid(), c.fault, 300000);
        board.UsePort(proxy.Port());
        const RunResult r = board.Run(c.args);
        EXPECT_TRUE(proxy.Faulted());
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.out.find("\nRemote JTAG cable failure: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(std::string(c.commandFailure) + kStop), std::string::npos) << r.out;
        const size_t lost = r.out.find("\nRemote JTAG cable failure: ");
        if (lost != std::string::npos) {
            const std::string tail = r.out.substr(lost + 1);
            EXPECT_EQ(tail.substr(tail.find(" !\n") + 3), std::string(c.commandFailure) + kStop)
                << tail;
        }
        EXPECT_EQ(r.out.find("missed"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(kSuccess), std::string::npos);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadBytes(board.dir.File("keep.bin")), kept);
        board.server->Stop(SIGTERM);
    }

    // Nobody listening: the cable cannot be opened, the run stops at setup.
    ScratchDir dir("remote-refused");
    const int port = UnusedPort();
    WriteTextFile(dir.File("board.fcd"), DemoFcd(RemoteCable(port)));
    const RunResult r = RunTool({"T", "-c", "board.fcd"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\n[Setup JTAG Port]\nCannot open JTAG port: no remote_bitbang server at 127.0.0.1:" +
                         std::to_string(port) + " (Connection refused) !\n" + kStop),
              std::string::npos)
        << r.out;
}

}  // namespace
