#include "platform/RemotePortIo.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/Console.h"
#include "platform/CablePortAddress.h"
#include "platform/Pause.h"

namespace {
// Requests held before they are sent without being asked to.
constexpr size_t kBatchBytes = 64 * 1024;

char PinRequest(uint8_t value) {
    return static_cast<char>('0' + ((value & kTck) != 0 ? 4 : 0) + ((value & kTms) != 0 ? 2 : 0) +
                             ((value & kTdi) != 0 ? 1 : 0));
}
char ResetRequest(uint8_t value) {
    // 'r' + 2*TRST + SRST; this cable has no SRST line.
    return static_cast<char>('r' + ((value & kTrst) == 0 ? 2 : 0));
}

// Milliseconds left until `deadline`, at least 0.
int MsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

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
        if (errno != EINPROGRESS) {
            error = std::strerror(errno);
            close(fd);
            return -1;
        }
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
        int soError = 0;
        socklen_t length = sizeof soError;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) != 0 || soError != 0) {
            error = std::strerror(soError != 0 ? soError : errno);
            close(fd);
            return -1;
        }
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}
}  // namespace

RemotePortIo::RemotePortIo(std::string serverHost, int serverPort, int timeout)
    : host(std::move(serverHost)), port(serverPort), timeoutMs(timeout) {}

RemotePortIo::~RemotePortIo() { Close(); }

std::string RemotePortIo::EncodeDataWrite(int previous, uint8_t value) {
    std::string requests;
    const bool trstChanged = previous < 0 || ((previous ^ value) & kTrst) != 0;
    if (trstChanged) requests += ResetRequest(value);
    const bool onlyTrst =
        previous >= 0 && trstChanged && ((previous ^ value) & (kTck | kTms | kTdi)) == 0;
    if (!onlyTrst) requests += PinRequest(value);
    return requests;
}

int RemotePortIo::Open(std::string& reason) {
    if (fd >= 0) Close();
    failed = false;
    unconfirmed = false;
    lastData = -1;
    out.clear();
    pending.clear();
    targetsPending = 0;
    const std::string where = host + ":" + std::to_string(port);
    if (port < 1 || port > 65535) {
        reason = "remote_bitbang port " + std::to_string(port) + " is out of range";
        return 1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        reason = "cannot resolve remote_bitbang host " + host + " (" + gai_strerror(lookup) + ")";
        return 1;
    }
    std::string error = "no address";
    for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next)
        fd = ConnectWithin(*a, timeoutMs, error);
    freeaddrinfo(found);
    if (fd < 0) {
        reason = "no remote_bitbang server at " + where + " (" + error + ")";
        return 1;
    }
    return 0;
}

void RemotePortIo::Fail(const std::string& reason) {
    if (failed) return;
    failed = true;
    out.clear();
    // Nothing will answer the queued reads: give their targets a defined value.
    for (const PendingRead& read : pending)
        if (read.target != nullptr) *read.target = 0;
    pending.clear();
    targetsPending = 0;
    PrintMessage("\nRemote JTAG cable failure: " + reason + " !\n", 0);
}

bool RemotePortIo::TakeAnswers(const char* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const char answer = bytes[i];
        if (answer != '0' && answer != '1') {
            // A server that refuses the client may say why in a line of text (words, ending in
            // a line break).
            size_t end = i;
            while (end < count && end - i < 200 && bytes[end] >= 0x20 && bytes[end] < 0x7F) ++end;
            const std::string_view line(bytes + i, end - i);
            if (end < count && bytes[end] == '\n' && line.size() >= 8 && line.find(' ') != std::string_view::npos) {
                Fail("the remote_bitbang server sent \"" + std::string(bytes + i, end - i) +
                     "\" instead of an answer");
                return false;
            }
            char text[96];
            std::snprintf(text, sizeof text, "malformed answer 0x%02X from the remote_bitbang server",
                          static_cast<unsigned char>(answer));
            Fail(text);
            return false;
        }
        if (pending.empty()) {
            Fail("the remote_bitbang server answered a read that was never made");
            return false;
        }
        const PendingRead read = pending.front();
        pending.pop_front();
        if (read.target != nullptr) {
            *read.target = answer == '1' ? kPortStatusTdo : 0;
            --targetsPending;
        }
    }
    return true;
}

RemotePortIo::Deadline RemotePortIo::AnswerDeadline() const {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

bool RemotePortIo::Receive(bool wait, Deadline deadline) {
    char buffer[4096];
    while (!failed) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            if (!TakeAnswers(buffer, static_cast<size_t>(n))) return false;
            if (static_cast<size_t>(n) < sizeof buffer) return true;
            // More may be waiting; take it without waiting, since nothing more may be owed.
            wait = false;
            continue;
        }
        if (n == 0) {
            Fail("the remote_bitbang server closed the connection");
            return false;
        }
        if (errno == EINTR) continue;
        if (errno == ECONNRESET) {
            Fail("the remote_bitbang server closed the connection");
            return false;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            Fail(std::string("connection to the remote_bitbang server lost (") +
                 std::strerror(errno) + ")");
            return false;
        }
        if (!wait) return true;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, MsLeft(deadline));
        if (ready == 0) {
            Fail("the remote_bitbang server did not answer within " +
                 std::to_string(timeoutMs) + " ms");
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            Fail(std::string("waiting for the remote_bitbang server failed (") +
                 std::strerror(errno) + ")");
            return false;
        }
        wait = false;  // something has arrived (or the wait was interrupted): read it
        if (ready < 0) wait = true;
    }
    return false;
}

bool RemotePortIo::Flush() {
    size_t sent = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!failed && sent < out.size()) {
        const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            bytesSent += static_cast<uint64_t>(n);
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (errno == EPIPE || errno == ECONNRESET)
                Fail("the remote_bitbang server closed the connection");
            else
                Fail(std::string("sending to the remote_bitbang server failed (") +
                     std::strerror(errno) + ")");
            break;
        }
        // The server is not taking requests yet; take in its answers meanwhile, since it may
        // be waiting for us to read them.
        pollfd p{fd, POLLOUT | POLLIN, 0};
        const int ready = poll(&p, 1, MsLeft(deadline));
        if (ready == 0) {
            Fail("the remote_bitbang server stopped taking requests for " +
                 std::to_string(timeoutMs) + " ms");
            break;
        }
        if (ready > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0) Receive(false, deadline);
    }
    if (failed) return false;
    out.clear();
    return true;
}

bool RemotePortIo::AwaitTargets() {
    const Deadline deadline = AnswerDeadline();
    while (!failed && targetsPending > 0) Receive(true, deadline);
    return !failed;
}

void RemotePortIo::Write(uint16_t address, uint8_t value) {
    if (fd < 0 || failed || CablePortOffset(address) != kPortDataOffset) return;
    out += EncodeDataWrite(lastData, value);
    lastData = value;
    unconfirmed = true;
    if (out.size() >= kBatchBytes) Flush();
}

void RemotePortIo::ReadLater(uint16_t address, uint8_t* target) {
    const int offset = CablePortOffset(address);
    if (fd < 0 || failed || offset != kPortStatusOffset) {
        if (target != nullptr) *target = Read(address);
        return;
    }
    out += 'R';
    pending.push_back({target});
    if (target != nullptr) ++targetsPending;
    unconfirmed = false;  // its answer, once awaited, confirms everything before it
    if (out.size() >= kBatchBytes) Flush();
}

uint8_t RemotePortIo::Read(uint16_t address) {
    const int offset = CablePortOffset(address);
    if (fd < 0 || failed) return 0;
    if (offset == kPortDataOffset) return lastData < 0 ? 0 : static_cast<uint8_t>(lastData);
    if (offset != kPortStatusOffset) return 0;
    uint8_t value = 0;
    ReadLater(address, &value);
    Sync();
    return failed ? 0 : value;
}

int RemotePortIo::Sync() {
    if (fd < 0) return failed ? 1 : 0;
    if (!failed && targetsPending > 0) {
        Flush();
        ++roundTrips;
        AwaitTargets();
    } else if (!failed) {
        Confirm();
    }
    return failed ? 1 : 0;
}

void RemotePortIo::Confirm() {
    if (fd < 0 || failed) return;
    if (unconfirmed) {
        out += 'R';
        pending.push_back({nullptr});
    }
    Flush();
    const Deadline deadline = AnswerDeadline();
    while (!failed && !pending.empty()) Receive(true, deadline);
    if (!failed) unconfirmed = false;
}

void RemotePortIo::Pause(int ms) {
    // The board must see the pause after everything the tool did before it, and a server that
    // measures the pause by its own idle time must not spend part of it catching up.
    Confirm();
    // A server drops a client silent for a few seconds: a long pause is cut into slices with a
    // request between them that touches nothing and needs no answer ('b', LED off).
    while (ms > kKeepAliveMs && fd >= 0 && !failed) {
        SleepMs(kKeepAliveMs);
        ms -= kKeepAliveMs;
        out += 'b';
        Flush();
    }
    SleepMs(ms);
}

void RemotePortIo::Close() {
    if (fd < 0) return;
    if (!failed) {
        Flush();
        // Take every answer still owed: closing with unread data would reset the connection,
        // and the server could lose requests it has not processed yet.
        const Deadline deadline = AnswerDeadline();
        while (!failed && !pending.empty()) Receive(true, deadline);
        if (!failed) {
            out = "Q";
            Flush();
        }
        if (!failed) {
            shutdown(fd, SHUT_WR);
            // Wait (bounded) until the server has closed its side after the goodbye.
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            char buffer[256];
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                const int ready = poll(&p, 1, MsLeft(deadline));
                if (ready < 0 && errno == EINTR) continue;
                if (ready <= 0) break;
                const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                if (n <= 0) break;
            }
        }
    }
    close(fd);
    fd = -1;
    out.clear();
    pending.clear();
    targetsPending = 0;
}
