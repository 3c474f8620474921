// The SVF file of Driver=svf played by OpenOCD (its svf command, over remote_bitbang against
// bsrflash-sim): the chip's image afterwards is compared with the data file, and the same file on
// a board whose flash reads otherwise must fail OpenOCD's TDO check.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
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

const std::string kProbe = std::string(BSRFLASH_SHARED_DIR) + "/openocd/rbb-probe.cfg";

// The data of examples/make-demo-image.sh: a text line, then a pattern whose 256-byte rows differ.
std::vector<uint8_t> DemoImage(size_t size) {
    const std::string head = "bsrflash demo image\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    for (size_t i = head.size(); i < size; ++i) bytes.push_back(static_cast<uint8_t>((i * 7 + (i >> 8) * 13) & 0xFF));
    bytes.resize(size);
    return bytes;
}

// The first `count` bytes of the chip in data-file order (the demo board's data bus is wired
// byte-swapped).
std::vector<uint8_t> ChipBytes(const DemoBoard& board, size_t count) {
    const std::vector<uint8_t> image = board.ImageBytes();
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count && (i ^ 1) < image.size(); ++i) bytes.push_back(image[i ^ 1]);
    return bytes;
}

// Sits between OpenOCD and the server and takes every byte OpenOCD sends at once. OpenOCD 0.12's
// remote_bitbang writes to a non-blocking socket and gives up ("Resource temporarily
// unavailable") when the server has not yet taken the bytes before; a file's long stretches of
// scans without a read (the programming) fill the socket while a slow server (a sanitizer build)
// works. The proxy hands them on at the server's pace and the answers back.
class EagerProxy {
public:
    explicit EagerProxy(int serverPort) {
        listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listenFd, 1) != 0 ||
            getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port = ntohs(a.sin_port);
        thread = std::thread([this, serverPort] { Run(serverPort); });
    }
    ~EagerProxy() {
        if (thread.joinable()) thread.join();
        if (listenFd >= 0) close(listenFd);
    }
    EagerProxy(const EagerProxy&) = delete;
    EagerProxy& operator=(const EagerProxy&) = delete;
    int Port() const { return port; }

private:
    void Run(int serverPort) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::seconds(150);
        const auto left = [&deadline] {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            return ms > 0 ? static_cast<int>(ms) : 0;
        };
        pollfd wait{listenFd, POLLIN, 0};
        if (poll(&wait, 1, 30000) <= 0) return;
        const int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(serverPort));
        if (client >= 0 && server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            pollfd connected{server, POLLOUT, 0};
            poll(&connected, 1, 5000);
        }
        // Small answers go at once both ways, as the two ends send them.
        const int on = 1;
        if (client >= 0) setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (server >= 0) setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::string pending;  // from OpenOCD; from `taken` on not yet taken by the server
        size_t taken = 0;
        std::vector<char> buffer(1 << 16);
        bool clientOpen = client >= 0;
        while (server >= 0 && left() > 0 && (clientOpen || taken < pending.size())) {
            const bool waiting = taken < pending.size();
            pollfd p[2] = {{clientOpen ? client : -1, POLLIN, 0},
                           {server, static_cast<short>(POLLIN | (waiting ? POLLOUT : 0)), 0}};
            if (poll(p, 2, left()) <= 0) break;
            if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t n = recv(client, buffer.data(), buffer.size(), 0);
                if (n > 0)
                    pending.append(buffer.data(), static_cast<size_t>(n));
                else
                    clientOpen = false;
            }
            if ((p[1].revents & POLLOUT) != 0 && taken < pending.size()) {
                const ssize_t n = send(server, pending.data() + taken, pending.size() - taken, MSG_NOSIGNAL);
                if (n > 0) taken += static_cast<size_t>(n);
                if (taken == pending.size() || taken > (1u << 24)) {
                    pending.erase(0, taken);
                    taken = 0;
                }
            }
            if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                const ssize_t n = recv(server, buffer.data(), buffer.size(), 0);
                if (n <= 0) break;
                if (clientOpen && send(client, buffer.data(), static_cast<size_t>(n), MSG_NOSIGNAL) < 0) clientOpen = false;
            }
        }
        if (server >= 0) close(server);  // the server saves the image when its client leaves
        if (client >= 0) close(client);
    }

    int listenFd = -1;
    int port = 0;
    std::thread thread;
};

struct Tools {
    std::string openocd, timeout;
    bool Found() const { return !openocd.empty() && !timeout.empty(); }
};

Tools FindTools() { return {FindInPath("openocd"), FindInPath("timeout")}; }

// A demo board (or its chain variant) with short erase times, so that the blind waits stay short.
void Shorten(DemoBoard& board) {
    board.Set("Flash", "EraseDelay", "60");
    board.Set("Simulator", "EraseTime", "50");
}

// Serves `board` with bsrflash-sim and plays `svf` on it with OpenOCD (`tap`: -tap dut.tap with
// the target declared, else the chain as OpenOCD finds it). Returns OpenOCD's result.
RunResult Play(const Tools& tools, DemoBoard& board, const std::string& svf, bool declareTap) {
    board.Set("Cable", "Driver", "sim");
    SimServerProcess server(BSRFLASH_SIM_BINARY, {"-p", "0", "-n", "1", board.Fcd()}, board.File(""));
    if (!server.Started()) {
        RunResult none;
        none.out = server.Output();
        return none;
    }
    RunResult result;
    {
        EagerProxy proxy(server.Port());
        std::string variables = "set RBB_PORT " + std::to_string(proxy.Port());
        if (declareTap) variables += "; set IRLEN 8; set EXPECTED 0x1B6011AB";
        const std::string command = std::string("init; svf ") + (declareTap ? "-tap dut.tap " : "") + svf + " quiet; shutdown";
        result = RunBinary(tools.timeout, {"120", tools.openocd, "-c", variables, "-f", kProbe, "-c", command},
                           board.File(""));
    }
    // The proxy has handed on everything and left: the server works through it, saves the image
    // and ends by itself after its one client.
    for (int tries = 0; tries < 12 && server.WaitExit() == -1; ++tries) {
    }  // the image is saved by then (the client has left)
    return result;
}

#define REQUIRE_OPENOCD(tools)                                                                      \
    if (!(tools).Found()) GTEST_SKIP() << "openocd (or timeout) not installed";                    \
    if (!std::filesystem::exists(kProbe)) GTEST_SKIP() << "no OpenOCD probe configuration";        \
    if (!DemoBoard::Available() || !std::filesystem::exists(BSRFLASH_SIM_BINARY))                   \
    GTEST_SKIP() << "no demo board or bsrflash-sim"

// Play, again on a fresh board when OpenOCD gave up on its own socket: its remote_bitbang
// client ends a play when a non-blocking write finds the socket full ("Resource temporarily
// unavailable"), which a machine busy with other work can cause at any point; the file played
// is the same every time.
RunResult PlayToTheEnd(const Tools& tools, DemoBoard& board, const std::string& svf, bool declareTap) {
    RunResult result;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::filesystem::remove(board.Image());
        std::filesystem::remove(board.Log());
        result = Play(tools, board, svf, declareTap);
        if ((result.out + result.err).find("Resource temporarily unavailable") == std::string::npos) break;
    }
    return result;
}

// The demo image; a sanitizer build's board is several times slower, so there its first 8 KiB.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kDemoImageBytes = 8192;
#else
constexpr size_t kDemoImageBytes = 65536;
#endif

TEST(OpenOcdSvf, PlaysTheDemoImageAndFailsItsCheckOnABoardThatReadsOtherwise) {
    const Tools tools = FindTools();
    REQUIRE_OPENOCD(tools);
    const std::vector<uint8_t> data = DemoImage(kDemoImageBytes);
    DemoBoard good("svf-openocd-good");
    DemoBoard stuck("svf-openocd-stuck");
    Shorten(good);
    Shorten(stuck);
    // The same file for both boards, exported once.
    good.Set("Cable", "Driver", "svf");
    good.Set("Cable", "File", "demo.svf");
    ASSERT_TRUE(WriteBytes(good.File("demo.bin"), data));
    const RunResult exported = good.Run({"A", "-v", "-f", "demo.bin"});
    ASSERT_EQ(exported.status, 0) << exported.out;
    ASSERT_TRUE(std::filesystem::copy_file(good.File("demo.svf"), stuck.File("demo.svf")));
    // Nothing was driven: the board's image is not there yet.
    EXPECT_TRUE(good.ImageBytes().empty());
    stuck.Set("Simulator", "StuckLine", "D3,1");

    auto playStuck = std::async(std::launch::async, [&] { return PlayToTheEnd(tools, stuck, "demo.svf", true); });
    const RunResult played = PlayToTheEnd(tools, good, "demo.svf", true);
    const RunResult failed = playStuck.get();

    const std::string all = played.out + played.err;
    EXPECT_EQ(played.status, 0) << all;
    EXPECT_EQ(all.find("tdo check error"), std::string::npos) << all;
    EXPECT_EQ(ChipBytes(good, data.size()), data);
    EXPECT_EQ(good.Faults(), "");

    const std::string stuckAll = failed.out + failed.err;
    EXPECT_NE(failed.status, 0) << stuckAll;
    EXPECT_NE(stuckAll.find("tdo check error"), std::string::npos) << stuckAll;
}

TEST(OpenOcdSvf, PlaysAChainWithTheOtherMembersInBypass) {
    const Tools tools = FindTools();
    REQUIRE_OPENOCD(tools);
    const std::vector<uint8_t> data = PatternBytes(4096, 7);
    DemoBoard board("svf-openocd-chain", "demo-chain.fcd");
    Shorten(board);
    board.Set("Cable", "Driver", "svf");
    board.Set("Cable", "File", "chain.svf");
    ASSERT_TRUE(WriteBytes(board.File("data.bin"), data));
    const RunResult exported = board.Run({"A", "-v", "-f", "data.bin"});
    ASSERT_EQ(exported.status, 0) << exported.out;
    const std::string svf = ReadTextFile(board.File("chain.svf"));
    // The members around the target: 6 instruction bits before it, 4 after, a bypass bit each.
    EXPECT_NE(svf.find("HIR 6 TDI (3F);\nTIR 4 TDI (F);\n"), std::string::npos);
    EXPECT_NE(svf.find("HDR 1 TDI (0);\nTDR 1 TDI (0);\n"), std::string::npos);

    // OpenOCD finds the three devices itself and plays the file on the whole chain.
    const RunResult played = PlayToTheEnd(tools, board, "chain.svf", false);
    const std::string all = played.out + played.err;
    EXPECT_EQ(played.status, 0) << all;
    EXPECT_EQ(all.find("tdo check error"), std::string::npos) << all;
    EXPECT_EQ(ChipBytes(board, data.size()), data);
    EXPECT_EQ(board.Faults(), "");
}

}  // namespace
