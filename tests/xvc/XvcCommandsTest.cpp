// The built tool on the demo board over XVC: through the server of bsrflash-sim on loopback
// (Driver=xvc) and in-process (Driver=xvc-sim), the flash-operation command table and a chain of
// three devices give what the in-process board gives, and a server that goes away mid-command
// fails it with a message naming the server, status 1, and the user's file kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XvcLoopback.h"
#include "support/DriverBoard.h"

namespace {

TEST(XvcCommands, OverLoopbackTheSameOutputsAndFilesAsTheInProcessBoard) {
    REQUIRE_DEMO();
    DriverBoard xvc("xvc-tcp");
    // The server runs in the test's folder: the board's files are named by their full paths.
    xvc.Set("Simulator", "Image", xvc.dir.File("sim-flash.bin")).Set("Simulator", "Log", xvc.dir.File("sim-board.log"));
    XvcBoardServer server(xvc.dir.File("board.fcd"));
    xvc.Set("Cable", "Driver", "xvc").Set("Cable", "Port", std::to_string(server.Port()));
    ExpectCommandTableAsInProcess(xvc, "xvc-local");
}

TEST(XvcCommands, InProcessServerTheSameOutputsAndFilesAndItsLogLine) {
    REQUIRE_DEMO();
    DriverBoard xvc("xvc-sim");
    xvc.Set("Cable", "Driver", "xvc-sim");
    ExpectCommandTableAsInProcess(xvc, "xvc-sim-local");
    EXPECT_NE(xvc.Log().find("xvc client: "), std::string::npos) << xvc.Log();
}

TEST(XvcCommands, AChainOfThreeDevices) {
    REQUIRE_DEMO();
    DriverBoard local("xvc-chain-local", "demo-chain.fcd");
    DriverBoard xvc("xvc-chain", "demo-chain.fcd");
    xvc.Set("Cable", "Driver", "xvc-sim");
    WriteBytes(local.dir.File("in.bin"), PatternBytes(600, 3));
    WriteBytes(xvc.dir.File("in.bin"), PatternBytes(600, 3));
    ExpectRunsAsInProcess(local, xvc,
                          {{"T"}, {"A", "-v", "-f", "in.bin", "-s", "32768"},
                           {"R", "-f", "out.bin", "-s", "32768", "-l", "600"}},
                          true);
    EXPECT_EQ(xvc.Bytes("out.bin"), PatternBytes(600, 3));
    EXPECT_NE(xvc.Log().find("chain: 3 devices"), std::string::npos) << xvc.Log();
}

// A server that serves the getinfo: and settck: and a few shifts, then closes in the middle of
// a read: the command fails at once with the server named, and R keeps the old file.
TEST(XvcCommands, AServerThatGoesAwayFailsTheCommandAndKeepsTheFile) {
    REQUIRE_DEMO();
    DriverBoard board("xvc-gone");
    const std::vector<uint8_t> old = PatternBytes(40, 4);
    WriteBytes(board.dir.File("keep.bin"), old);
    // Forwards to a real server and cuts the client off after a number of shifts.
    XvcBoardServer real(board.dir.File("board.fcd"));
    FakeServer cutter([&real](TcpSocket& client) {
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
    DriverBoard board("xvc-none");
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
