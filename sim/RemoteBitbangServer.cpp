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
#include <string>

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
    loopback = false;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        if (bound.ss_family == AF_INET) {
            const auto* in4 = reinterpret_cast<const sockaddr_in*>(&bound);
            boundPort = ntohs(in4->sin_port);
            loopback = (ntohl(in4->sin_addr.s_addr) >> 24) == 127;
        } else if (bound.ss_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&bound);
            boundPort = ntohs(in6->sin6_port);
            const uint8_t* b = in6->sin6_addr.s6_addr;
            loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) || (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && b[12] == 127);
        }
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
using Clock = std::chrono::steady_clock;

// Milliseconds left of `limitMs` since `since`, at least 0; -1 (for ever) when there is no limit.
int WaitLeft(Clock::time_point since, int limitMs) {
    if (limitMs <= 0) return -1;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    return spent >= limitMs ? 0 : static_cast<int>(limitMs - spent);
}

enum class SendResult { Sent, Gone, Stopped, Stuck };

// Sends all of `bytes`. Gives up when the client is gone, a stop was requested, or the client
// took nothing for `limitMs` (when > 0).
SendResult SendAll(int fd, const std::string& bytes, int stopFd, int limitMs) {
    size_t sent = 0;
    Clock::time_point progress = Clock::now();
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            progress = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return SendResult::Gone;
        pollfd p[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        const int ready = poll(p, 2, WaitLeft(progress, limitMs));
        if (ready < 0 && errno != EINTR) return SendResult::Gone;
        if (ready == 0 && WaitLeft(progress, limitMs) == 0) return SendResult::Stuck;
        if ((p[1].revents & POLLIN) != 0) return SendResult::Stopped;
        if ((p[0].revents & (POLLERR | POLLHUP)) != 0) return SendResult::Gone;
    }
    return SendResult::Sent;
}
}  // namespace

void RemoteBitbangServer::Refuse() {
    const int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
    const std::string text = kBusyText;
    [[maybe_unused]] const ssize_t sent = send(client, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(client, SHUT_WR);
    // Requests it already sent are taken, so that closing does not reset the connection before
    // the text has arrived.
    char buffer[4096];
    while (recv(client, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    close(client);
    Notice("refused a client: busy with another client");
}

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
    // The board's clock must see the client's pauses: the time this server sat idle between
    // requests is handed to the board as a pause (the remote driver waits until all it sent is
    // answered before it pauses, so the idle time covers the whole pause).
    Clock::time_point idleSince = Clock::now();
    for (;;) {
        pollfd p[3] = {{clientFd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}, {listenFd, POLLIN, 0}};
        const int ready = poll(p, 3, WaitLeft(idleSince, idleLimitMs));
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) {
            if (WaitLeft(idleSince, idleLimitMs) != 0) continue;
            Notice("dropped a client that sent nothing for " + std::to_string(idleLimitMs) + " ms");
            break;
        }
        if ((p[1].revents & POLLIN) != 0) break;
        if ((p[2].revents & POLLIN) != 0) Refuse();
        if ((p[0].revents & (POLLIN | POLLERR | POLLHUP)) == 0) continue;
        const ssize_t n = recv(clientFd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) break;  // the client left (or its connection broke)
        const auto idle =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - idleSince).count();
        if (idle >= 1) board->Pause(static_cast<int>(std::min<int64_t>(idle, kMaxPauseMs)));
        answers.clear();
        decoder.Feed(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)), answers);
        if (!answers.empty()) {
            const SendResult sent = SendAll(clientFd, answers, stopPipe[0], idleLimitMs);
            if (sent == SendResult::Stuck)
                Notice("dropped a client that took no answers for " + std::to_string(idleLimitMs) + " ms");
            if (sent != SendResult::Sent) break;
        }
        if (decoder.QuitSeen()) break;
        idleSince = Clock::now();
    }
    board->Close();  // saves the flash image
    if (sessionReport) sessionReport(*board, decoder);
    return true;
}
