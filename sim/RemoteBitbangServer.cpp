#include "sim/RemoteBitbangServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/CablePortAddress.h"

namespace {
constexpr uint16_t kDataAddress = kCablePortBase + kPortDataOffset;
constexpr uint16_t kStatusAddress = kCablePortBase + kPortStatusOffset;
}  // namespace

size_t RemoteBitbangDecoder::Feed(std::span<const uint8_t> in, std::string& answers) {
    size_t handled = 0;
    for (const uint8_t request : in) {
        if (quit) break;
        ++handled;
        if (request >= '0' && request <= '7') {
            const int pins = request - '0';
            data = static_cast<uint8_t>((data & kTrst) | ((pins & 4) != 0 ? kTck : 0) |
                                        ((pins & 2) != 0 ? kTms : 0) | ((pins & 1) != 0 ? kTdi : 0));
            board.Write(kDataAddress, data);
        } else if (request >= 'r' && request <= 'u') {
            // 'r' + 2*TRST + SRST; the board has no system reset line, SRST is not wired.
            const bool trstAsserted = ((request - 'r') & 2) != 0;
            data = trstAsserted ? static_cast<uint8_t>(data & ~kTrst)
                                : static_cast<uint8_t>(data | kTrst);
            board.Write(kDataAddress, data);
        } else if (request == 'R') {
            answers += (board.Read(kStatusAddress) & kPortStatusTdo) != 0 ? '1' : '0';
        } else if (request == 'B' || request == 'b') {
            // LED on/off: the board has none.
        } else if (request == 'Q') {
            quit = true;
        } else {
            ++unknownBytes;
            continue;
        }
        ++requests;
    }
    return handled;
}

RemoteBitbangServer::RemoteBitbangServer(BoardFactory boardFactory)
    : factory(std::move(boardFactory)) {
    if (pipe2(stopPipe, O_NONBLOCK | O_CLOEXEC) != 0) stopPipe[0] = stopPipe[1] = -1;
}

RemoteBitbangServer::~RemoteBitbangServer() {
    if (listenFd >= 0) close(listenFd);
    for (int& end : stopPipe)
        if (end >= 0) close(end);
}

int RemoteBitbangServer::Listen(const std::string& address, int port, std::string& reason) {
    if (stopPipe[0] < 0) {
        reason = "cannot make the stop pipe (" + std::string(std::strerror(errno)) + ")";
        return 1;
    }
    if (port < 0 || port > 65535) {
        reason = "port " + std::to_string(port) + " is out of range";
        return 1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0 || found == nullptr) {
        reason = "listen address " + address + " is not a numeric IP address";
        if (found != nullptr) freeaddrinfo(found);
        return 1;
    }
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd < 0) {
        reason = std::string("cannot make a socket (") + std::strerror(errno) + ")";
        freeaddrinfo(found);
        return 1;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 4) != 0) {
        reason = "cannot listen on " + address + " port " + std::to_string(port) + " (" +
                 std::strerror(errno) + ")";
        freeaddrinfo(found);
        close(fd);
        return 1;
    }
    freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        if (bound.ss_family == AF_INET)
            boundPort = ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
        else if (bound.ss_family == AF_INET6)
            boundPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
    }
    if (listenFd >= 0) close(listenFd);
    listenFd = fd;
    return 0;
}

void RemoteBitbangServer::Stop() {
    if (stopPipe[1] >= 0) {
        const char byte = 1;
        // write() is safe in a signal handler; a full pipe already holds a stop request.
        [[maybe_unused]] const ssize_t n = write(stopPipe[1], &byte, 1);
    }
}

bool RemoteBitbangServer::StopRequested() const {
    pollfd p{stopPipe[0], POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

int RemoteBitbangServer::Serve(int maxClients) {
    if (listenFd < 0) {
        lastError = "the server is not listening";
        return 1;
    }
    int served = 0;
    while (!StopRequested()) {
        pollfd p[2] = {{listenFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        const int ready = poll(p, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            lastError = std::string("waiting for a client failed (") + std::strerror(errno) + ")";
            return 1;
        }
        if ((p[1].revents & POLLIN) != 0) break;
        if ((p[0].revents & POLLIN) == 0) continue;
        const int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;  // the client gave up before it was taken
        const int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const bool boardMade = ServeClient(client);
        close(client);
        if (!boardMade) return 1;
        ++served;
        if (maxClients > 0 && served >= maxClients) break;
    }
    return 0;
}

namespace {
// Sends all of `bytes`; false when the client is gone or a stop was requested meanwhile.
bool SendAll(int fd, const std::string& bytes, int stopFd) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        pollfd p[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) return false;
        if ((p[1].revents & POLLIN) != 0) return false;
        if ((p[0].revents & (POLLERR | POLLHUP)) != 0) return false;
    }
    return true;
}
}  // namespace

bool RemoteBitbangServer::ServeClient(int clientFd) {
    std::string reason;
    std::unique_ptr<PortIo> board = factory(reason);
    if (board == nullptr) {
        lastError = reason.empty() ? "the board could not be made" : reason;
        return false;
    }
    RemoteBitbangDecoder decoder(*board);
    std::string answers;
    std::array<uint8_t, 64 * 1024> buffer{};
    using Clock = std::chrono::steady_clock;
    // The board's clock must see the client's pauses: the time this server sat idle between
    // requests is handed to the board as a pause (the remote driver waits until all it sent is
    // answered before it pauses, so the idle time covers the whole pause).
    Clock::time_point idleSince = Clock::now();
    for (;;) {
        pollfd p[2] = {{clientFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        const int ready = poll(p, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if ((p[1].revents & POLLIN) != 0) break;
        if ((p[0].revents & (POLLIN | POLLERR | POLLHUP)) == 0) continue;
        const ssize_t n = recv(clientFd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) break;  // the client left (or its connection broke)
        const auto idle =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - idleSince).count();
        if (idle >= 1) board->Pause(static_cast<int>(std::min<int64_t>(idle, kMaxPauseMs)));
        answers.clear();
        decoder.Feed(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)), answers);
        if (!answers.empty() && !SendAll(clientFd, answers, stopPipe[0])) break;
        if (decoder.QuitSeen()) break;
        idleSince = Clock::now();
    }
    board->Close();  // saves the flash image
    if (sessionReport) sessionReport(*board, decoder);
    return true;
}
