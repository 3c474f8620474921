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
#include <atomic>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/RunBinary.h"
#include "support/CaseName.h"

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

// Takes one client and relays it to the server at the port given by SetServer (or to nobody)
// until the client has sent `limit` bytes; then it closes both connections.
class CuttingRelay {
public:
    explicit CuttingRelay(size_t limit) {
        listenFd = ListenLoopback(port);
        if (listenFd < 0) return;
        thread = std::thread([this, limit] { Relay(limit); });
    }
    ~CuttingRelay() {
        if (listenFd >= 0) ::shutdown(listenFd, SHUT_RDWR);  // a client that never came
        if (thread.joinable()) thread.join();
        if (listenFd >= 0) ::close(listenFd);
    }
    // Before the client comes.
    void SetServer(int serverPort) { this->serverPort = serverPort; }
    int Port() const { return listenFd >= 0 ? port : -1; }
    size_t Relayed() const { return relayed; }

private:
    void Relay(size_t limit) {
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
    std::atomic<int> serverPort{0};
    size_t relayed = 0;
    std::thread thread;
};

#ifdef BSRFLASH_SIM_BINARY
// bsrflash-sim serving the test board of `fcdPath`, from `dir`, to one client, on a port of its
// choosing, which it names on its first line.
class SimServer {
public:
    SimServer(const std::string& dir, const std::string& fcdPath) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> args = {BSRFLASH_SIM_BINARY, "-p", "0", "-n", "1", fcdPath};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* previous = ::get_current_dir_name();
        if (previous != nullptr && ::chdir(dir.c_str()) == 0) {
            if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
            (void)!::chdir(previous);
        }
        std::free(previous);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // "bsrflash-sim: serving <fcd> on 127.0.0.1:<port>"
        std::string line;
        char c;
        while (pid > 0 && line.size() < 512 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        const size_t colon = line.rfind(':');
        if (line.find("serving") != std::string::npos && colon != std::string::npos)
            port = std::atoi(line.c_str() + colon + 1);
    }
    ~SimServer() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    int Port() const { return port; }

private:
    pid_t pid = -1;
    int port = 0;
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
    // A port that is bound but never listens: connections to it are refused, and no other
    // socket can take it meanwhile.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int port = ntohs(address.sin_port);
    LayOutBoard(dir, port);
    RunResult run = RunBsrflash({"T", "-c", "board.fcd"}, dir.path());
    ::close(fd);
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
    CuttingRelay relay(1);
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

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.args.front(); }

class RemoteCableCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(RemoteCableCut, CommandFailsWhenTheServerGoesAway) {
    const CutCase& c = GetParam();
    ScratchDir dir("servergoes");
    // The device check takes a few hundred request bytes; each command below over two thousand.
    CuttingRelay relay(1000);
    ASSERT_GT(relay.Port(), 0);
    LayOutBoard(dir, relay.Port());
    SimServer sim(dir.path(), "board.fcd");
    ASSERT_GT(sim.Port(), 0);
    relay.SetServer(sim.Port());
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
                      CutCase{{"E", "-c", "board.fcd", "-l", "16"}, "\n[Erase]\n", "JTAG Flash erase failure !\n"}),
    CaseName());
#endif

}  // namespace
