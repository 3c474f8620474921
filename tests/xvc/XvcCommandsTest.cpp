// The built tool on the demo board over XVC: through the server of bsrflash-sim on loopback
// (Driver=xvc) and in-process (Driver=xvc-sim), the flash-operation command table and a chain of
// three devices give what the in-process board gives, and a server that goes away mid-command
// fails it with a message naming the server, status 1, and the user's file kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XvcLoopback.h"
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

// A demo board in a directory of its own, its files named relative to it (board.fcd, the
// example's image and log names) so that runs in two directories print the same.
struct Board {
    explicit Board(const std::string& name, const std::string& example = "demo.fcd") : dir(name) {
        text = SetIniValue(ReadTextFile(kExamples + "/" + example), "Chain", "Device", kExamples + "/demo.bsd");
        text = SetIniValue(text, "Simulator", "Log", "board.log");
        text = SetIniValue(text, "Simulator", "Image", "flash.bin");
        Save();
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
    std::string Log() const { return ReadTextFile(dir.File("board.log")); }
    std::vector<uint8_t> Bytes(const std::string& name) const { return ReadBytes(dir.File(name)); }

    ScratchDir dir;
    std::string text;
};

void ExpectNoFault(const std::string& log) {
    EXPECT_TRUE(log.empty() || log.find(" 0 faults") != std::string::npos) << log;
    EXPECT_EQ(log.find("fault at"), std::string::npos) << log;
}

// The command table on the in-process board and on `xvc`, run by run.
void CompareTable(Board& local, Board& xvc) {
    for (const auto& [name, bytes] : CommandTable::Inputs()) {
        WriteBytes(local.dir.File(name), bytes);
        WriteBytes(xvc.dir.File(name), bytes);
    }
    for (const auto& args : CommandTable::Runs()) {
        SCOPED_TRACE(CommandTable::Shown(args));
        const RunResult a = local.Run(args);
        const RunResult b = xvc.Run(args);
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(b.err, "");
        EXPECT_EQ(xvc.Bytes("flash.bin"), local.Bytes("flash.bin"));
        for (const std::string& file : CommandTable::Outputs()) EXPECT_EQ(xvc.Bytes(file), local.Bytes(file)) << file;
        ExpectNoFault(local.Log());
        ExpectNoFault(xvc.Log());
    }
    // The data really went through: what W wrote is in the image (in chip order: the demo board
    // wires its data bus byte-swapped), and R gave it back.
    const std::vector<uint8_t> image = xvc.Bytes("flash.bin");
    const std::vector<uint8_t> written = CommandTable::WrittenData();
    ASSERT_GE(image.size(), 65536 + written.size());
    std::vector<uint8_t> chipOrder(written.size());
    for (size_t i = 0; i < written.size(); ++i) chipOrder[i] = image[65536 + (i ^ 1)];
    EXPECT_EQ(chipOrder, written);
    EXPECT_EQ(xvc.Bytes("o2.bin"), written);
}

TEST(XvcCommands, OverLoopbackTheSameOutputsAndFilesAsTheInProcessBoard) {
    REQUIRE_DEMO();
    Board local("xvc-local");
    Board xvc("xvc-tcp");
    // The server runs in the test's folder: the board's files are named by their full paths.
    xvc.Set("Simulator", "Image", xvc.dir.File("flash.bin")).Set("Simulator", "Log", xvc.dir.File("board.log"));
    XvcBoardServer server(xvc.dir.File("board.fcd"));
    xvc.Set("Cable", "Driver", "xvc").Set("Cable", "Port", std::to_string(server.Port()));
    CompareTable(local, xvc);
}

TEST(XvcCommands, InProcessServerTheSameOutputsAndFilesAndItsLogLine) {
    REQUIRE_DEMO();
    Board local("xvc-sim-local");
    Board xvc("xvc-sim");
    xvc.Set("Cable", "Driver", "xvc-sim");
    CompareTable(local, xvc);
    EXPECT_NE(xvc.Log().find("xvc client: "), std::string::npos) << xvc.Log();
}

TEST(XvcCommands, AChainOfThreeDevices) {
    REQUIRE_DEMO();
    Board local("xvc-chain-local", "demo-chain.fcd");
    Board xvc("xvc-chain", "demo-chain.fcd");
    xvc.Set("Cable", "Driver", "xvc-sim");
    WriteBytes(local.dir.File("in.bin"), PatternBytes(600, 3));
    WriteBytes(xvc.dir.File("in.bin"), PatternBytes(600, 3));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"T"}, {"A", "-v", "-f", "in.bin", "-s", "32768"},
                                               {"R", "-f", "out.bin", "-s", "32768", "-l", "600"}}) {
        SCOPED_TRACE(CommandTable::Shown(args));
        const RunResult a = local.Run(args);
        const RunResult b = xvc.Run(args);
        EXPECT_EQ(b.status, 0) << b.out;
        EXPECT_EQ(b.out, a.out);
        ExpectNoFault(xvc.Log());
    }
    EXPECT_EQ(xvc.Bytes("out.bin"), PatternBytes(600, 3));
    EXPECT_NE(xvc.Log().find("chain: 3 devices"), std::string::npos) << xvc.Log();
}

// A server that serves the getinfo: and settck: and a few shifts, then closes in the middle of
// a read: the command fails at once with the server named, and R keeps the old file.
TEST(XvcCommands, AServerThatGoesAwayFailsTheCommandAndKeepsTheFile) {
    REQUIRE_DEMO();
    Board board("xvc-gone");
    const std::vector<uint8_t> old = PatternBytes(40, 4);
    WriteBytes(board.dir.File("keep.bin"), old);
    // Forwards to a real server and cuts the client off after a number of shifts.
    XvcBoardServer real(board.dir.File("board.fcd"));
    FakeXvcServer cutter([&real](TcpSocket& client) {
        TcpSocket upstream;
        std::string error;
        if (TcpSocket::Connect("127.0.0.1", real.Port(), 2000, upstream, error) != TcpSocket::ConnectStatus::Connected)
            return;
        for (int requests = 0; requests < 40; ++requests) {
            const std::string request = ReadRequest(client, 5000);
            if (request.empty()) return;
            SendAll(upstream, request);
            const size_t answer = request[0] == 'g' ? 0 : request[1] == 'e' ? 4 : (request.size() - 10) / 2;
            SendAll(client, answer == 0 ? ReadSome(upstream, 64, 2000) : ReadSome(upstream, answer, 5000));
        }
    });
    board.Set("Cable", "Driver", "xvc").Set("Cable", "Port", std::to_string(cutter.Port()));
    const RunResult r = board.Run({"R", "-f", "keep.bin", "-l", "1048576"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("SUCCESS"), std::string::npos) << r.out;
    const std::string line = "XVC JTAG cable failure: the XVC server at 127.0.0.1:" + std::to_string(cutter.Port()) +
                             " closed the connection";
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("JTAG Flash read failure !\n" + kStop), std::string::npos) << r.out;
    EXPECT_EQ(board.Bytes("keep.bin"), old);
}

TEST(XvcCommands, NoServerStopsAtSetupNamingHostAndPort) {
    REQUIRE_DEMO();
    Board board("xvc-none");
    TcpSocket probe;
    std::string reason;
    ASSERT_EQ(TcpSocket::Listen("127.0.0.1", 0, probe, reason), 0);
    const int port = probe.LocalPort();
    probe.Close();
    board.Set("Cable", "Driver", "xvc").Set("Cable", "Port", std::to_string(port));
    const RunResult r = board.Run({"T"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(From(r.out, "Cannot open").substr(0, 50),
              ("Cannot open JTAG port: no XVC server at 127.0.0.1:" + std::to_string(port)).substr(0, 50))
        << r.out;
}

}  // namespace
