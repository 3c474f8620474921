#include "LoopbackHelpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {
int ListenLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0)
        throw std::runtime_error("cannot listen on loopback");
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    port = ntohs(a.sin_port);
    return fd;
}
}  // namespace

void EchoBoard::Write(uint16_t address, uint8_t value) {
    if (address != 0x378) {
        ++foreignAccesses;
        return;
    }
    ++writes;
    if (((last ^ value) & 0x04) != 0) events.push_back((value & 0x04) != 0 ? "T0" : "T1");
    const bool rising = (last & 0x01) == 0 && (value & 0x01) != 0;
    if (rising) {
        const int tms = (value & 0x02) != 0 ? 1 : 0;
        const int tdi = (value & 0x40) != 0 ? 1 : 0;
        events.push_back("C" + std::to_string(tms) + std::to_string(tdi));
        if ((value & 0x04) != 0) tdo = tdi;  // held in reset while TRST is asserted
    }
    last = value;
}

uint8_t EchoBoard::Read(uint16_t address) {
    if (address != 0x379) {
        ++foreignAccesses;
        return 0;
    }
    ++reads;
    return tdo != 0 ? 0x10 : 0x00;
}

std::vector<std::string> TapEvents(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e.empty() || e[0] != 'P') out.push_back(e);
    return out;
}

EchoServer::EchoServer(int clients)
    : server([](std::string&) -> std::unique_ptr<PortIo> { return std::make_unique<EchoBoard>(); }) {
    server.SetSessionReport([this](PortIo& board, const RemoteBitbangDecoder& decoder) {
        boards.push_back(static_cast<EchoBoard&>(board));
        unknown += decoder.UnknownBytes();
    });
    std::string reason;
    if (server.Listen("127.0.0.1", 0, reason) != 0) throw std::runtime_error(reason);
    port = server.BoundPort();
    thread = std::thread([this, clients] { server.Serve(clients); });
}

EchoServer::~EchoServer() {
    server.Stop();
    if (thread.joinable()) thread.join();
}

void EchoServer::Join() {
    if (thread.joinable()) thread.join();
}

FakeServer::FakeServer(std::function<void(int fd)> behaviour) {
    listenFd = ListenLoopback(port);
    thread = std::thread([this, behaviour] {
        pollfd p{listenFd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) return;
        const int fd = accept(listenFd, nullptr, nullptr);
        if (fd < 0) return;
        behaviour(fd);
        close(fd);
    });
}

FakeServer::~FakeServer() { Join(); }

void FakeServer::Join() {
    if (thread.joinable()) thread.join();
    if (listenFd >= 0) close(listenFd);
    listenFd = -1;
}

std::string ReadSome(int fd, size_t count, int ms) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buffer[4096];
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - got.size()), 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

int UnusedPort() {
    int port = 0;
    const int fd = ListenLoopback(port);
    close(fd);
    return port;
}
