/*
 * Implements the TCP socket, the waker and the wait for readiness with POSIX calls. Descriptors
 * are made non-blocking and close-on-exec, so a transfer that cannot proceed reports WouldBlock,
 * and WaitForSockets tells when to try again. Connect and Listen resolve the address first and
 * hand a descriptor to the TcpSocket only once it works; until then each failing path closes it.
 * The waker is a pipe whose read end becomes readable on a signal, so it can be polled like a
 * socket. Failure reasons come from errno, which is read before any cleanup call can overwrite it.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/SocketWait.h"
#include "platform/SocketWaker.h"
#include "platform/TcpSocket.h"

namespace {
int Fd(TcpSocket::Handle handle) { return static_cast<int>(handle); }

// Connects a non-blocking socket to `address` within `timeoutMs`. Returns the descriptor or -1
// with errno's text in `error`.
int ConnectWithin(const addrinfo& address, int timeoutMs, std::string& error) {
    const int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address.ai_protocol);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect; any other error is final for
        // this address.
        if (errno != EINPROGRESS) {
            error = std::strerror(errno);
            close(fd);
            return -1;
        }
        // The descriptor becomes writable when the attempt ends, whether it succeeded or failed,
        // so poll alone does not tell the outcome.
        pollfd p{fd, POLLOUT, 0};
        int ready;
        do {
            ready = poll(&p, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            error = ready == 0 ? "time-out" : std::strerror(errno);
            close(fd);
            return -1;
        }
        // SO_ERROR holds the outcome of the attempt: 0 when connected, otherwise an errno value
        // such as ECONNREFUSED. errno itself counts only when getsockopt fails and leaves soError
        // at 0.
        int soError = 0;
        socklen_t length = sizeof soError;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0 || soError != 0) {
            error = std::strerror(soError != 0 ? soError : errno);
            close(fd);
            return -1;
        }
    }
    // Small writes go out at once instead of waiting for earlier data to be acknowledged. The
    // result is ignored because the connection works without the option.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}
}  // namespace

TcpSocket::ConnectStatus TcpSocket::Connect(const std::string& host, int port, int timeoutMs,
                                            TcpSocket& socket, std::string& error) {
    // Closing first means the caller holds an empty socket after any failure, and the handle can
    // be assigned below without leaking an old descriptor.
    socket.Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        error = gai_strerror(lookup);
        return ConnectStatus::NoAddress;
    }
    // This text remains only if the list is empty; each failed attempt replaces it, so the last
    // reason is the one reported.
    error = "no address";
    int fd = -1;
    for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next)
        fd = ConnectWithin(*a, timeoutMs, error);
    freeaddrinfo(found);
    if (fd < 0) return ConnectStatus::Failed;
    socket.handle = fd;
    return ConnectStatus::Connected;
}

int TcpSocket::Listen(const std::string& address, int port, TcpSocket& socket, std::string& reason) {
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
    // The parameter named socket hides the system call, hence the leading colons.
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            found->ai_protocol);
    if (fd < 0) {
        reason = std::string("cannot make a socket (") + std::strerror(errno) + ")";
        freeaddrinfo(found);
        return 1;
    }
    const int one = 1;
    // Lets the server bind its port again while old connections to it linger in TIME_WAIT after a
    // restart.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 4) != 0) {
        reason = "cannot listen on " + address + " port " + std::to_string(port) + " (" +
                 std::strerror(errno) + ")";
        freeaddrinfo(found);
        close(fd);
        return 1;
    }
    freeaddrinfo(found);
    // Only success replaces the caller's socket; the failing paths above leave it as it was.
    socket = TcpSocket(fd);
    return 0;
}

// The storage is large enough for an IPv4 or IPv6 address. Without a socket the system is not
// asked at all.
bool TcpSocket::BoundAddress(sockaddr_storage& bound) const {
    socklen_t length = sizeof bound;
    return handle != kNone && getsockname(Fd(handle), reinterpret_cast<sockaddr*>(&bound), &length) == 0;
}

TcpSocket TcpSocket::Accept() {
    if (handle == kNone) return TcpSocket();
    // The flags are given again because on Linux an accepted descriptor does not take them from
    // the listening one. Any failure, not just an empty queue, yields an empty socket.
    const int client = accept4(Fd(handle), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) return TcpSocket();
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return TcpSocket(client);
}

TcpSocket::Io TcpSocket::Send(const char* bytes, size_t count) {
    for (;;) {
        // MSG_NOSIGNAL turns the SIGPIPE of a vanished peer into EPIPE. The call may take fewer
        // bytes than offered: of 1000 it may report 400, and the caller must send the other 600.
        const ssize_t n = send(Fd(handle), bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return {Status::Done, static_cast<size_t>(n), {}};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {Status::WouldBlock, 0, {}};
        if (errno == EPIPE || errno == ECONNRESET) return {Status::Closed, 0, {}};
        return {Status::Failed, 0, std::strerror(errno)};
    }
}

TcpSocket::Io TcpSocket::Receive(char* bytes, size_t count) {
    for (;;) {
        const ssize_t n = recv(Fd(handle), bytes, count, MSG_DONTWAIT);
        if (n > 0) return {Status::Done, static_cast<size_t>(n), {}};
        // Zero means the peer ended its side. A request for zero bytes would look the same, so the
        // buffer must have room for at least one.
        if (n == 0) return {Status::Closed, 0, {}};
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return {Status::WouldBlock, 0, {}};
        if (errno == ECONNRESET) return {Status::Closed, 0, {}};
        return {Status::Failed, 0, std::strerror(errno)};
    }
}

void TcpSocket::ShutdownSending() {
    if (handle != kNone) shutdown(Fd(handle), SHUT_WR);
}

void TcpSocket::Close() {
    if (handle == kNone) return;
    close(Fd(handle));
    // Resetting the handle makes a second Close, or the destructor after it, do nothing; otherwise
    // a reused descriptor number could be closed.
    handle = kNone;
}

SocketWaker::SocketWaker() {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
}

SocketWaker::~SocketWaker() {
    if (readEnd != TcpSocket::kNone) close(Fd(readEnd));
    if (writeEnd != TcpSocket::kNone) close(Fd(writeEnd));
}

void SocketWaker::Signal() {
    if (writeEnd == TcpSocket::kNone) return;
    const char byte = 1;
    // write() is safe in a signal handler; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t n = write(Fd(writeEnd), &byte, 1);
}

// Looks without waiting and leaves the byte in the pipe, so the answer stays true on later calls.
bool SocketWaker::Signalled() const {
    if (readEnd == TcpSocket::kNone) return false;
    pollfd p{Fd(readEnd), POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// Returns the number of ready entries, 0 on time-out, -1 when a signal interrupted the wait and -2
// with the reason on failure. The result flags are written only when the count is 0 or more. A
// negative timeout waits without limit.
int WaitForSockets(std::span<SocketWait> waits, int timeoutMs, std::string& error) {
    std::vector<pollfd> polled;
    polled.reserve(waits.size());
    // Entries keep their order, so polled[i] belongs to waits[i]. An empty handle becomes
    // descriptor -1, which poll skips, leaving its flags false.
    for (const SocketWait& wait : waits)
        polled.push_back({Fd(wait.handle), static_cast<short>((wait.wantRead ? POLLIN : 0) |
                                                              (wait.wantWrite ? POLLOUT : 0)),
                          0});
    const int ready = poll(polled.data(), polled.size(), timeoutMs);
    if (ready < 0) {
        if (errno == EINTR) return -1;
        error = std::strerror(errno);
        return -2;
    }
    for (size_t i = 0; i < waits.size(); ++i) {
        const short got = polled[i].revents;
        waits[i].readable = (got & POLLIN) != 0;
        waits[i].writable = (got & POLLOUT) != 0;
        // poll reports these conditions even when neither reading nor writing was asked for.
        waits[i].broken = (got & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    }
    return ready;
}
