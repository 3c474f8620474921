/*
 * Runs a server program as a child process with its standard output on a pipe, and forwards a TCP
 * connection that can be broken at a chosen byte. The constructor forks and reads the pipe until
 * the port line appears; later reads append to the same output string. Stopping, waiting and
 * destruction meet in Reap, which stores the exit status once, so a status of 0 or more means the
 * child is already collected. The proxy does its work on its own thread, which the destructor
 * joins. Waits are bounded by steady-clock deadlines or fixed poll timeouts.
 */
#include "SimServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>

namespace {
using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped at 0 because poll takes a negative timeout as "wait forever".
    return left > 0 ? static_cast<int>(left) : 0;
}
}  // namespace

SimServerProcess::SimServerProcess(const std::string& binary, const std::vector<std::string>& args,
                                   const std::string& workDir) {
    // Made absolute here, since the child changes directory before execv and a relative path would
    // then resolve against workDir.
    std::vector<std::string> words{std::filesystem::absolute(binary).string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int fds[2];
    // Close-on-exec drops both pipe ends at execv; the copy dup2 makes on descriptor 1 does not
    // carry the flag and survives.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    std::fflush(nullptr);
    pid = fork();
    if (pid == 0) {
        setsid();
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 2);
        }
        dup2(fds[1], 1);
        if (chdir(workDir.c_str()) != 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held this write end, reading the pipe would not report end of file after
    // the child's exit.
    close(fds[1]);
    outFd = fds[0];
    if (pid < 0) return;
    // Wait for the line that names the port.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The newline is part of the pattern so that a port split between two reads, "401" then
    // "23\n", is not taken as 401.
    static const std::regex kServing(R"(serving .* on .*:([0-9]+)\n)");
    std::smatch match;
    while (MsLeft(deadline) > 0) {
        pollfd p{outFd, POLLIN, 0};
        // Timeout, error and end of file all leave port at 0, which is how Started() reports
        // failure.
        if (poll(&p, 1, MsLeft(deadline)) <= 0) break;
        char buffer[512];
        const ssize_t n = read(outFd, buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
        if (std::regex_search(output, match, kServing)) {
            port = std::stoi(match[1].str());
            break;
        }
    }
}

SimServerProcess::~SimServerProcess() {
    if (pid > 0 && status < 0) Stop(SIGKILL);
    if (outFd >= 0) close(outFd);
}

// Appends what the pipe holds until end of file, an error or waitMs without more data in time.
// With 0 it takes only what is already there.
void SimServerProcess::Drain(int waitMs) {
    if (outFd < 0) return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        pollfd p{outFd, POLLIN, 0};
        if (poll(&p, 1, MsLeft(deadline)) <= 0) return;
        char buffer[512];
        const ssize_t n = read(outFd, buffer, sizeof buffer);
        if (n <= 0) return;
        output.append(buffer, static_cast<size_t>(n));
    }
}

// Polls waitpid every 5 ms without blocking. The stored status answers later calls, because a
// collected pid cannot be waited for again.
int SimServerProcess::Reap(int waitMs) {
    if (pid <= 0) return -1;
    if (status >= 0) return status;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid) {
            // A child ended by SIGKILL (9) gives 137, one that called exit(1) gives 1.
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            Drain(1000);
            return status;
        }
        if (done < 0 || MsLeft(deadline) == 0) return -1;
        usleep(5000);
    }
}

// A child already collected is not signalled, as its pid may belong to another process by then.
// The result is the child's real status, so a forced end shows as 137.
int SimServerProcess::Stop(int signal) {
    if (pid <= 0) return -1;
    if (status >= 0) return status;
    kill(pid, signal);
    if (Reap(10000) >= 0) return status;
    kill(pid, SIGKILL);
    Reap(10000);
    return status;
}

int SimServerProcess::WaitExit() { return Reap(10000); }

const std::string& SimServerProcess::Output() {
    Drain(0);
    return output;
}

std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The "<=" lets a trailing colon count: for "/bin:" start becomes 5, the string's size, and
    // the last, empty entry is tried as the current directory.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

FaultyProxy::FaultyProxy(int serverPort, pid_t serverPid, Fault fault, size_t bytesBeforeFault) {
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listenFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listenFd, 1) != 0)
        throw std::runtime_error("proxy cannot listen");
    socklen_t length = sizeof a;
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    // Started last, once listenFd and port are set. The arguments are captured by value because
    // the thread outlives the constructor.
    thread = std::thread([=, this] { Run(serverPort, serverPid, fault, bytesBeforeFault); });
}

FaultyProxy::~FaultyProxy() {
    // Joined before the close, since Run still uses listenFd. Without any client this can take the
    // 20 s that Run waits for one.
    if (thread.joinable()) thread.join();
    if (listenFd >= 0) close(listenFd);
}

void FaultyProxy::Run(int serverPort, pid_t serverPid, Fault fault, size_t bytesBeforeFault) {
    // Everything below is bounded: a minute at most for the whole client.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    pollfd wait{listenFd, POLLIN, 0};
    if (poll(&wait, 1, 20000) <= 0) return;
    const int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(serverPort));
    if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(client);
        if (server >= 0) close(server);
        return;
    }
    size_t forwarded = 0;
    char buffer[16384];
    bool serverOpen = true;
    bool clientOpen = true;
    while (MsLeft(deadline) > 0) {
        // poll ignores an entry with a negative descriptor, so a side that has closed no longer
        // wakes the loop.
        pollfd p[2] = {{clientOpen ? client : -1, POLLIN, 0}, {serverOpen ? server : -1, POLLIN, 0}};
        if (poll(p, 2, MsLeft(deadline)) <= 0) break;
        if (clientOpen && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0 && fault == Fault::HoldOpen) {
                clientOpen = false;  // let the client go; wait for the server to close its side
                // Ends the connection for the client, while the descriptor itself stays open until
                // the common close at the end.
                shutdown(client, SHUT_RDWR);
                continue;
            }
            if (n <= 0) break;  // the client left
            if (fault == Fault::HoldOpen) {
                std::string kept(buffer, static_cast<size_t>(n));
                // Removes each 'Q' wherever it stands in the chunk; a chunk of nothing else
                // becomes empty and is not sent.
                std::erase(kept, 'Q');
                if (!kept.empty() && send(server, kept.data(), kept.size(), MSG_NOSIGNAL) < 0) break;
                continue;
            }
            if (faulted) {
                // Stalled: requests vanish. Corrupting: they go on, their answers come back wrong.
                if (fault == Fault::Corrupt && send(server, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) < 0) break;
                continue;
            }
            size_t pass = static_cast<size_t>(n);
            // Cuts the chunk at the fault point. With a limit of 300000, 299000 forwarded and 2000
            // received, 1000 bytes go on and the rest are dropped.
            if (forwarded + pass >= bytesBeforeFault) pass = bytesBeforeFault - forwarded;
            if (pass > 0 && send(server, buffer, pass, MSG_NOSIGNAL) < 0) break;
            forwarded += pass;
            if (forwarded >= bytesBeforeFault) {
                // Atomic, because the test's thread reads it through Faulted() while this one
                // runs.
                faulted = true;
                if (fault == Fault::Kill) {
                    kill(serverPid, SIGKILL);
                    // The server is gone: so is the connection the client sees.
                    break;
                }
            }
        }
        if (serverOpen && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            ssize_t n = recv(server, buffer, sizeof buffer, 0);
            if (n <= 0) {
                serverOpen = false;
                // After a fault the client's connection is kept until the client leaves or the
                // deadline passes. HoldOpen never sets faulted, so there the server's close ends
                // the loop.
                if (!faulted || !clientOpen) break;
                continue;
            }
            // Answers to a departed client are read and discarded, which lets the loop reach the
            // server's close.
            if (!clientOpen) continue;
            if (faulted && fault == Fault::Stall) continue;
            // The number of answer bytes stays the same, only their content is wrong, so the
            // client gets a malformed reply rather than a missing one.
            if (faulted && fault == Fault::Corrupt)
                for (ssize_t i = 0; i < n; ++i) buffer[i] = 'X';
            if (send(client, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) < 0) break;
        }
    }
    close(client);
    close(server);
}
