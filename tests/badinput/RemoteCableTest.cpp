// A remote cable whose server is missing or goes away, through the built binary: the run stops
// with the cable's reason and never reports success. The server that goes away is a relay in
// front of bsrflash-sim that drops both connections after a fixed number of request bytes, so
// the loss falls at the same point of the command every time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/RunBinary.h"

extern char** environ;

namespace {

const std::string kDataDir = BSRFLASH_SOURCE_DIR "/tests/badinput/data";
const std::string kStop = "*** STOP ***\n";
const std::string kClosed = "\nRemote JTAG cable failure: the remote_bitbang server closed the connection !\n";

// A socket listening on 127.0.0.1 at a free port.
int ListenLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

int ConnectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Takes one client and relays it to the server at `serverPort` (or to nobody when it is 0) until
// the client has sent `limit` bytes; then it closes both connections.
class CuttingRelay {
public:
    CuttingRelay(int serverPort, size_t limit) {
        listenFd = ListenLoopback(port);
        if (listenFd < 0) return;
        thread = std::thread([this, serverPort, limit] { Relay(serverPort, limit); });
    }
    ~CuttingRelay() {
        if (listenFd >= 0) ::shutdown(listenFd, SHUT_RDWR);  // a client that never came
        if (thread.joinable()) thread.join();
        if (listenFd >= 0) ::close(listenFd);
    }
    int Port() const { return listenFd >= 0 ? port : -1; }
    size_t Relayed() const { return relayed; }

private:
    void Relay(int serverPort, size_t limit) {
        const int client = ::accept(listenFd, nullptr, nullptr);
        if (client < 0) return;
        const int server = serverPort != 0 ? ConnectLoopback(serverPort) : -1;
        char buffer[4096];
        while (relayed < limit) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(fds, server >= 0 ? 2 : 1, 10000) <= 0) break;
            if (fds[0].revents != 0) {
                const size_t room = std::min(sizeof buffer, limit - relayed);
                const ssize_t n = ::recv(client, buffer, room, 0);
                if (n <= 0) break;
                relayed += static_cast<size_t>(n);
                if (server >= 0 && !SendAll(server, buffer, static_cast<size_t>(n))) break;
            }
            if (server >= 0 && fds[1].revents != 0) {
                const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
                if (n <= 0 || !SendAll(client, buffer, static_cast<size_t>(n))) break;
            }
        }
        if (server >= 0) ::close(server);
        ::close(client);
    }

    int listenFd = -1;
    int port = 0;
    size_t relayed = 0;
    std::thread thread;
};

#ifdef BSRFLASH_SIM_BINARY
// bsrflash-sim serving the test board of `fcdPath`, from `dir`, until the object goes.
class SimServer {
public:
    SimServer(const std::string& dir, const std::string& fcdPath) {
        int probe = ListenLoopback(port);  // a free port: taken, then handed to the server
        if (probe < 0) return;
        ::close(probe);
        const std::string portText = std::to_string(port);
        std::vector<std::string> args = {BSRFLASH_SIM_BINARY, "-p", portText, fcdPath};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string previous = ::get_current_dir_name();
        if (::chdir(dir.c_str()) == 0) {
            if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
            (void)!::chdir(previous.c_str());
        }
        posix_spawn_file_actions_destroy(&actions);
        // Ready once it takes a connection (a client that leaves at once).
        for (int attempt = 0; pid > 0 && attempt < 1000; ++attempt) {
            const int fd = ConnectLoopback(port);
            if (fd >= 0) {
                ::close(fd);
                ready = true;
                break;
            }
            ::usleep(10000);
        }
    }
    ~SimServer() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    bool Ready() const { return ready; }
    int Port() const { return port; }

private:
    pid_t pid = -1;
    int port = 0;
    bool ready = false;
};
#endif

// The test board with a remote cable at `port` (and the simulated board's image for a server).
void LayOutBoard(const ScratchDir& dir, int port) {
    std::string fcd = ReadTextFile(kDataDir + "/board.fcd");
    fcd += "\n[Cable]\nDriver=remote\nHost=127.0.0.1\nPort=" + std::to_string(port) + "\n";
    fcd += "\n[Simulator]\nImage=flash.bin\n";
    ASSERT_TRUE(WriteTextFile(dir.File("board.fcd"), fcd));
    ASSERT_TRUE(WriteTextFile(dir.File("board.bsd"), ReadTextFile(kDataDir + "/board.bsd")));
}

std::string Tail(const std::string& text, size_t size) {
    return text.size() >= size ? text.substr(text.size() - size) : text;
}

TEST(RemoteCable, NoServerAtThePort) {
    ScratchDir dir("noserver");
    int port = 0;
    const int fd = ListenLoopback(port);
    ASSERT_GE(fd, 0);
    ::close(fd);  // nothing listens there now
    LayOutBoard(dir, port);
    RunResult run = RunBsrflash({"T", "-c", "board.fcd"}, dir.path());
    EXPECT_EQ(run.status, 1);
    const std::string tail = "\n[Setup JTAG Port]\nCannot open JTAG port: no remote_bitbang server at 127.0.0.1:" +
                             std::to_string(port) + " (Connection refused) !\n" + kStop;
    EXPECT_EQ(Tail(run.out, tail.size()), tail) << run.out;
    EXPECT_EQ(run.err, "");
}

// The server takes the connection and leaves after the first request bytes: the device check
// reads nothing, and the ID word it compares is 0.
TEST(RemoteCable, ServerLeavesBeforeAnswering) {
    ScratchDir dir("serverleaves");
    CuttingRelay relay(0, 1);
    ASSERT_GT(relay.Port(), 0);
    LayOutBoard(dir, relay.Port());
    RunResult run = RunBsrflash({"T", "-c", "board.fcd"}, dir.path());
    EXPECT_EQ(run.status, 1);
    const std::string tail = "\n[Check Device ID]\n" + kClosed +
                             "Get ID Register ... ID CODE ERROR (0x00000000) Should Be 0x123450DD\n\r\a" + kStop;
    EXPECT_EQ(Tail(run.out, tail.size()), tail) << run.out;
    EXPECT_EQ(run.out.find("SUCCESS"), std::string::npos);
}

#ifdef BSRFLASH_SIM_BINARY
// The board goes away in the middle of the command, after the device check: the command fails,
// whatever the flash operation itself printed.
struct CutCase {
    std::vector<std::string> args;
    std::string heading;  // the flash operation's heading
    std::string failure;  // the command's own failure line
};

class RemoteCableCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(RemoteCableCut, CommandFailsWhenTheServerGoesAway) {
    const CutCase& c = GetParam();
    ScratchDir dir("servergoes");
    LayOutBoard(dir, 0);
    SimServer sim(dir.path(), "board.fcd");
    ASSERT_TRUE(sim.Ready());
    // The device check takes a few hundred request bytes; each command below over two thousand.
    CuttingRelay relay(sim.Port(), 1000);
    ASSERT_GT(relay.Port(), 0);
    LayOutBoard(dir, relay.Port());
    ASSERT_TRUE(WriteTextFile(dir.File("data.bin"), std::string(16, '\x55')));

    RunResult run = RunBsrflash(c.args, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("ID Code Correct 0x123450DD"), std::string::npos) << run.out;
    const size_t heading = run.out.find(c.heading);
    ASSERT_NE(heading, std::string::npos) << run.out;
    const size_t lost = run.out.find(kClosed, heading);
    EXPECT_NE(lost, std::string::npos) << run.out;
    EXPECT_EQ(Tail(run.out, c.failure.size() + kStop.size()), c.failure + kStop) << run.out;
    EXPECT_EQ(run.out.find("SUCCESS"), std::string::npos) << run.out;
    EXPECT_EQ(relay.Relayed(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoteCableCut,
    ::testing::Values(CutCase{{"W", "-c", "board.fcd", "-f", "data.bin"}, "\n[Write]\n", "JTAG Flash write failure !\n"},
                      CutCase{{"R", "-c", "board.fcd", "-l", "16", "-f", "read.bin"}, "\n[Read]\n",
                              "JTAG Flash read failure !\n"},
                      CutCase{{"E", "-c", "board.fcd", "-l", "16"}, "\n[Erase]\n", "JTAG Flash erase failure !\n"}));
#endif

}  // namespace
