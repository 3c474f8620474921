// No client can hold the remote_bitbang server for ever: one that sends nothing, or leaves its
// answers untaken, is dropped after the idle limit; one that comes while another is served is
// told so and closed; a listen address others can reach is warned about.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackHelpers.h"
#include "SimServerProcess.h"
#include "platform/RemotePortIo.h"
#include "sim/RemoteBitbangServer.h"
#include "support/RunBinary.h"

#ifndef BSRFLASH_SIM_BINARY
#define BSRFLASH_SIM_BINARY ""
#endif

namespace {

int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads from `fd` until `count` bytes came, the peer closed, or `ms` passed; returns them.
std::string ReadFd(int fd, size_t count, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string got;
    char buffer[4096];
    while (got.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - got.size()), 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// True when the peer closes `fd` within `ms` (whatever it sent before is read and dropped).
bool ClosedWithin(int fd, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buffer[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return true;
    }
}

// A server of echo boards on loopback with a short idle limit, in a thread, noting its notices.
class LimitedServer {
public:
    explicit LimitedServer(int idleLimitMs)
        : server([](std::string&) -> std::unique_ptr<PortIo> { return std::make_unique<EchoBoard>(); }) {
        server.SetIdleLimitMs(idleLimitMs);
        server.SetNotice([this](const std::string& text) {
            std::lock_guard<std::mutex> hold(mutex);
            notices.push_back(text);
        });
        server.SetSessionReport([this](PortIo&, const RemoteBitbangDecoder&) {
            std::lock_guard<std::mutex> hold(mutex);
            ++sessions;
        });
        std::string reason;
        EXPECT_EQ(server.Listen("127.0.0.1", 0, reason), 0) << reason;
        thread = std::thread([this] { server.Serve(); });
    }
    ~LimitedServer() {
        server.Stop();
        thread.join();
    }
    int Port() const { return server.BoundPort(); }
    std::vector<std::string> Notices() {
        std::lock_guard<std::mutex> hold(mutex);
        return notices;
    }
    int Sessions() {
        std::lock_guard<std::mutex> hold(mutex);
        return sessions;
    }

private:
    RemoteBitbangServer server;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::string> notices;
    int sessions = 0;
};

// One read answered, so the client is really being served.
bool Served(int fd) {
    if (send(fd, "R", 1, MSG_NOSIGNAL) != 1) return false;
    const std::string answer = ReadFd(fd, 1, 5000);
    return answer == "0" || answer == "1";
}

TEST(ServerLimits, SilentClientIsDroppedAndTheNextOneServed) {
    LimitedServer server(300);
    const int silent = Connect(server.Port());
    ASSERT_GE(silent, 0);
    EXPECT_TRUE(ClosedWithin(silent, 10000));
    close(silent);
    // Quiet for a while after some requests counts the same.
    const int paused = Connect(server.Port());
    ASSERT_TRUE(Served(paused));
    EXPECT_TRUE(ClosedWithin(paused, 10000));
    close(paused);
    const int next = Connect(server.Port());
    EXPECT_TRUE(Served(next));
    send(next, "Q", 1, MSG_NOSIGNAL);
    EXPECT_TRUE(ClosedWithin(next, 10000));
    close(next);
    const std::vector<std::string> notices = server.Notices();
    EXPECT_EQ(notices, std::vector<std::string>(2, "dropped a client that sent nothing for 300 ms"));
    EXPECT_EQ(server.Sessions(), 3);
}

// A client that sends reads and never takes the answers: once the buffers between are full the
// server waits at most the idle limit.
TEST(ServerLimits, ClientThatTakesNoAnswersIsDropped) {
    LimitedServer server(300);
    const int greedy = Connect(server.Port());
    ASSERT_GE(greedy, 0);
    const std::string reads(64 * 1024, 'R');
    size_t sent = 0;
    // Until neither side takes more: the server blocked on answers, the requests backed up.
    for (int quiet = 0; quiet < 20 && sent < (size_t{256} << 20);) {
        const ssize_t n = send(greedy, reads.data(), reads.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            quiet = 0;
            continue;
        }
        if (n < 0 && errno != EAGAIN) break;  // dropped already
        ++quiet;
        pollfd p{greedy, POLLOUT, 0};
        poll(&p, 1, 100);
    }
    EXPECT_TRUE(ClosedWithin(greedy, 20000));
    close(greedy);
    const int next = Connect(server.Port());
    EXPECT_TRUE(Served(next));
    close(next);
    const std::vector<std::string> notices = server.Notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices[0], "dropped a client that took no answers for 300 ms");
}

// While one client is served, another is told in one line of text and closed; the first one
// goes on undisturbed.
TEST(ServerLimits, SecondClientIsRefusedWithAReason) {
    LimitedServer server(0);  // no idle limit: the first client may wait for ever
    const int first = Connect(server.Port());
    ASSERT_TRUE(Served(first));
    for (int i = 0; i < 2; ++i) {
        const int second = Connect(server.Port());
        ASSERT_GE(second, 0);
        send(second, "RRR", 3, MSG_NOSIGNAL);
        EXPECT_EQ(ReadFd(second, 200, 5000), RemoteBitbangServer::kBusyText);
        EXPECT_TRUE(ClosedWithin(second, 5000));
        close(second);
    }
    EXPECT_TRUE(Served(first));
    close(first);
    EXPECT_EQ(server.Notices(), std::vector<std::string>(2, "refused a client: busy with another client"));
}

// The tool's remote driver keeps a session alive through a pause longer than the idle limit.
TEST(ServerLimits, LongPauseOfTheToolKeepsTheSession) {
    LimitedServer server(1500);
    RemotePortIo remote("127.0.0.1", server.Port());
    std::string reason;
    ASSERT_EQ(remote.Open(reason), 0) << reason;
    remote.Write(0x378, 0x04);
    EXPECT_EQ(remote.Sync(), 0);
    remote.Pause(3500);
    remote.Write(0x378, 0x05);
    remote.Read(0x379);
    EXPECT_EQ(remote.Failed(), 0);
    remote.Close();
    EXPECT_EQ(server.Notices(), std::vector<std::string>());
}

TEST(ServerLimits, LoopbackAddressesAreKnown) {
    const struct {
        const char* address;
        bool loopback;
    } cases[] = {{"127.0.0.1", true}, {"127.1.2.3", true}, {"::1", true}, {"0.0.0.0", false}, {"::", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        RemoteBitbangServer server([](std::string&) -> std::unique_ptr<PortIo> { return nullptr; });
        std::string reason;
        if (server.Listen(c.address, 0, reason) != 0) {
            EXPECT_NE(std::string(c.address).find(':'), std::string::npos) << reason;  // no IPv6 here
            continue;
        }
        EXPECT_EQ(server.OnLoopback(), c.loopback);
    }
}

// ---- through bsrflash-sim --------------------------------------------------------------------

const std::string kExamples = std::string(BSRFLASH_SOURCE_DIR) + "/examples";

std::string DemoFcd(const std::string& cable) {
    std::string text = ReadTextFile(kExamples + "/demo.fcd");
    text = std::regex_replace(text, std::regex("Device=demo.bsd"), "Device=" + kExamples + "/demo.bsd");
    return std::regex_replace(text, std::regex("\\[Cable\\]\\nDriver=sim"), "[Cable]\n" + cable);
}

// A client that connects and says nothing: the tool's run meanwhile is refused with the
// server's reason, the silent client is dropped after the idle limit (5 s), and the next run is
// served.
TEST(ServerLimits, SilentClientHoldsBsrflashSimOnlyForTheIdleLimit) {
    if (!std::filesystem::exists(BSRFLASH_SIM_BINARY)) GTEST_SKIP() << "no bsrflash-sim";
    ScratchDir dir("server-limits");
    WriteTextFile(dir.File("board.fcd"), DemoFcd("Driver=remote"));
    SimServerProcess server(BSRFLASH_SIM_BINARY, {"-p", "0", "board.fcd"}, dir.path());
    ASSERT_TRUE(server.Started()) << server.Output();
    WriteTextFile(dir.File("board.fcd"), DemoFcd("Driver=remote\nPort=" + std::to_string(server.Port())));
    const int silent = Connect(server.Port());
    ASSERT_GE(silent, 0);
    const RunResult refused = RunBsrflash({"T", "-c", "board.fcd"}, dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("\nRemote JTAG cable failure: the remote_bitbang server sent \"bsrflash-sim: busy "
                               "with another client, try again later\" instead of an answer !\n"),
              std::string::npos)
        << refused.out;
    EXPECT_TRUE(ClosedWithin(silent, 20000));
    close(silent);
    const RunResult served = RunBsrflash({"T", "-c", "board.fcd"}, dir.path());
    EXPECT_EQ(served.status, 0) << served.out;
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    const std::string out = server.Output();
    EXPECT_NE(out.find("bsrflash-sim: refused a client: busy with another client\n"), std::string::npos) << out;
    EXPECT_NE(out.find("bsrflash-sim: dropped a client that sent nothing for 5000 ms\n"), std::string::npos) << out;
}

// An erase delay longer than the idle limit: the session lives through it.
TEST(ServerLimits, EraseDelayLongerThanTheIdleLimitThroughBsrflashSim) {
    if (!std::filesystem::exists(BSRFLASH_SIM_BINARY)) GTEST_SKIP() << "no bsrflash-sim";
    ScratchDir dir("server-long-pause");
    const auto fcd = [](int port) {
        return std::regex_replace(DemoFcd("Driver=remote\nPort=" + std::to_string(port)), std::regex("EraseDelay=600"),
                                  "EraseDelay=5500");
    };
    WriteTextFile(dir.File("board.fcd"), fcd(1));
    SimServerProcess server(BSRFLASH_SIM_BINARY, {"-p", "0", "board.fcd"}, dir.path());
    ASSERT_TRUE(server.Started()) << server.Output();
    WriteTextFile(dir.File("board.fcd"), fcd(server.Port()));
    const RunResult erase = RunBsrflash({"E", "-v", "-c", "board.fcd", "-s", "0", "-l", "2"}, dir.path());
    EXPECT_EQ(erase.status, 0) << erase.out;
    EXPECT_EQ(server.Stop(SIGTERM), 0);
    EXPECT_EQ(server.Output().find("dropped"), std::string::npos) << server.Output();
}

TEST(ServerLimits, BsrflashSimWarnsWhenOthersCanReachIt) {
    if (!std::filesystem::exists(BSRFLASH_SIM_BINARY)) GTEST_SKIP() << "no bsrflash-sim";
    ScratchDir dir("server-exposed");
    WriteTextFile(dir.File("board.fcd"), DemoFcd("Driver=remote"));
    for (const char* address : {"0.0.0.0", "127.0.0.1"}) {
        SCOPED_TRACE(address);
        SimServerProcess server(BSRFLASH_SIM_BINARY, {"-a", address, "-p", "0", "board.fcd"}, dir.path());
        ASSERT_TRUE(server.Started()) << server.Output();
        const std::string warning = std::string("bsrflash-sim: warning: ") + address +
                                    " is not a loopback address: anyone who can reach this machine may drive "
                                    "the board and change its flash image\n";
        EXPECT_EQ(server.Output().find(warning) != std::string::npos, std::string(address) == "0.0.0.0")
            << server.Output();
        EXPECT_EQ(server.Stop(SIGTERM), 0);
    }
}

}  // namespace
