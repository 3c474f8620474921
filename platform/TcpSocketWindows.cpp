/*
 * Implements the TCP socket, the waker and the wait for readiness on Winsock. Connect, Listen and
 * the waker's constructor start the library first, since no socket call works before that; the
 * other methods need a handle that one of these made. Sockets are non-blocking, and waiting is
 * done with select. Error codes come from WSAGetLastError and pass through ErrorText, while
 * PeerGone sorts out those that mean a closed connection. A socket belongs to the opening function
 * until it works and is then stored as a TcpSocket handle.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <cstdio>
#include <vector>

#include "platform/SocketWait.h"
#include "platform/SocketWaker.h"
#include "platform/TcpSocket.h"

namespace {
SOCKET Sock(TcpSocket::Handle handle) { return static_cast<SOCKET>(handle); }
// INVALID_SOCKET is the system's mark for no socket, and kNone is the one the class tests for, so
// the mapping is spelled out.
TcpSocket::Handle HandleOf(SOCKET s) {
    return s == INVALID_SOCKET ? TcpSocket::kNone : static_cast<TcpSocket::Handle>(s);
}

// Winsock is started once, before the first socket, and stays up until the program ends.
bool WinsockStarted(std::string& error) {
    // A static local is initialised once, even with several threads calling. The result is kept,
    // so a failed start is not retried and each later call reports it again. WSAStartup returns
    // its error code directly.
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) error = "cannot start Winsock (error " + std::to_string(started) + ")";
    return started == 0;
}

// The Winsock error in the words the POSIX systems use, so that messages read the same.
std::string ErrorText(int code) {
    switch (code) {
    case WSAECONNREFUSED: return "Connection refused";
    case WSAECONNRESET: return "Connection reset by peer";
    case WSAECONNABORTED: return "Software caused connection abort";
    case WSAETIMEDOUT: return "Connection timed out";
    case WSAENETUNREACH: return "Network is unreachable";
    case WSAEHOSTUNREACH: return "No route to host";
    case WSAEADDRINUSE: return "Address already in use";
    case WSAEADDRNOTAVAIL: return "Cannot assign requested address";
    case WSAEACCES: return "Permission denied";
    case WSAEAFNOSUPPORT: return "Address family not supported by protocol";
    case WSAEMFILE: return "Too many open files";
    case WSAENOBUFS: return "No buffer space available";
    case WSAENETDOWN: return "Network is down";
    case WSAHOST_NOT_FOUND: return "Name or service not known";
    case WSATRY_AGAIN: return "Temporary failure in name resolution";
    case WSANO_DATA: return "No address associated with hostname";
    default: break;
    }
    char text[256] = {};
    // Codes outside the table get the system's own text. Inserts are ignored because no arguments
    // are passed for placeholders in it.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string message(text, length);
    // System messages end in a full stop and a line break, which would spoil a text placed in
    // brackets: "Some failure.\r\n" becomes "Some failure". If no text was found, the length is 0
    // and the number is reported instead.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "Winsock error " + std::to_string(code) : message;
}

// A socket of its own (not inherited by child processes), non-blocking.
SOCKET OpenSocket(int family, int type, int protocol) {
    // WSASocketW takes the no-inherit flag at creation, so there is no moment at which a new child
    // process could inherit the socket.
    const SOCKET s = WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return s;
    u_long nonBlocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Turns off the delay that gathers small writes. A failure is ignored, as the connection works
// without it.
void NoDelay(SOCKET s) {
    const BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

// Connects to `address` within `timeoutMs`; the socket or INVALID_SOCKET with the reason.
SOCKET ConnectWithin(const addrinfo& address, int timeoutMs, std::string& error) {
    const SOCKET s = OpenSocket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (s == INVALID_SOCKET) {
        error = ErrorText(WSAGetLastError());
        return INVALID_SOCKET;
    }
    if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
        // The code is saved before closesocket, which may change the last error. WSAEWOULDBLOCK
        // means the attempt is under way, as EINPROGRESS does on POSIX systems.
        const int code = WSAGetLastError();
        if (code != WSAEWOULDBLOCK) {
            error = ErrorText(code);
            closesocket(s);
            return INVALID_SOCKET;
        }
        // select, not WSAPoll: a refused connection shows in the exception set on every
        // Windows version.
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        // Splits milliseconds into seconds and microseconds: 2500 gives 2 and 500000. Winsock
        // ignores the first argument of select.
        timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        const int ready = select(0, nullptr, &writable, &failed, &limit);
        if (ready <= 0) {
            error = ready == 0 ? "time-out" : ErrorText(WSAGetLastError());
            closesocket(s);
            return INVALID_SOCKET;
        }
        int soError = 0;
        int length = sizeof soError;
        // A result from select only says that the attempt ended. It succeeded if the option can be
        // read, holds no error and the socket is in the writable set; a socket found only in the
        // exception set has failed.
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &length) != 0 ||
            soError != 0 || !FD_ISSET(s, &writable)) {
            error = ErrorText(soError != 0 ? soError : WSAGetLastError());
            closesocket(s);
            return INVALID_SOCKET;
        }
    }
    NoDelay(s);
    return s;
}

// Where a Winsock call's failure leaves a stream: the peer gone, or not yet ready.
bool PeerGone(int code) {
    return code == WSAECONNRESET || code == WSAECONNABORTED || code == WSAESHUTDOWN ||
           code == WSAENOTCONN || code == WSAENETRESET;
}

// Winsock takes lengths as int. A count of 3000000000 is cut to 2147483647, and the caller sees
// the smaller number in Io.count and continues from there.
int Chunk(size_t count) { return count > INT_MAX ? INT_MAX : static_cast<int>(count); }
}  // namespace

TcpSocket::ConnectStatus TcpSocket::Connect(const std::string& host, int port, int timeoutMs,
                                            TcpSocket& socket, std::string& error) {
    socket.Close();
    // A library that does not start counts as Failed, not NoAddress, because the name was never
    // looked up.
    if (!WinsockStarted(error)) return ConnectStatus::Failed;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        error = ErrorText(lookup);
        return ConnectStatus::NoAddress;
    }
    error = "no address";
    SOCKET s = INVALID_SOCKET;
    // Addresses are tried in the order the lookup gave them, up to the first that connects. Each
    // failure replaces the error, so the last reason remains.
    for (const addrinfo* a = found; a != nullptr && s == INVALID_SOCKET; a = a->ai_next)
        s = ConnectWithin(*a, timeoutMs, error);
    freeaddrinfo(found);
    if (s == INVALID_SOCKET) return ConnectStatus::Failed;
    // The handle is empty since the Close above, so nothing is lost by assigning it directly.
    socket.handle = HandleOf(s);
    return ConnectStatus::Connected;
}

int TcpSocket::Listen(const std::string& address, int port, TcpSocket& socket, std::string& reason) {
    if (!WinsockStarted(reason)) return 1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
    // The flags forbid a name lookup, so a failure here is put down to the address text.
    if (lookup != 0 || found == nullptr) {
        reason = "listen address " + address + " is not a numeric IP address";
        if (found != nullptr) freeaddrinfo(found);
        return 1;
    }
    const SOCKET s = OpenSocket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (s == INVALID_SOCKET) {
        reason = "cannot make a socket (" + ErrorText(WSAGetLastError()) + ")";
        freeaddrinfo(found);
        return 1;
    }
    // No SO_REUSEADDR: on Windows it would let another program take over a port in use. Nobody
    // else may bind the port while this server has it.
    const BOOL one = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
    // listen runs only if bind succeeded, and the reason is built before the cleanup calls can
    // change the last error. The backlog asks for a short queue of 4 waiting clients.
    if (bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0 || listen(s, 4) != 0) {
        reason = "cannot listen on " + address + " port " + std::to_string(port) + " (" +
                 ErrorText(WSAGetLastError()) + ")";
        freeaddrinfo(found);
        closesocket(s);
        return 1;
    }
    freeaddrinfo(found);
    // The caller's socket is replaced only here, so a failed Listen leaves it untouched.
    socket = TcpSocket(HandleOf(s));
    return 0;
}

// The storage fits IPv4 and IPv6 alike; an empty handle gives false without a system call.
bool TcpSocket::BoundAddress(sockaddr_storage& bound) const {
    int length = sizeof bound;
    return handle != kNone && getsockname(Sock(handle), reinterpret_cast<sockaddr*>(&bound), &length) == 0;
}

TcpSocket TcpSocket::Accept() {
    if (handle == kNone) return TcpSocket();
    const SOCKET client = accept(Sock(handle), nullptr, nullptr);
    // No waiting client and a real failure look the same to the caller: an empty socket.
    if (client == INVALID_SOCKET) return TcpSocket();
    // An accepted socket takes the listening socket's non-blocking mode; say it anyway, and
    // keep it from child processes.
    u_long nonBlocking = 1;
    ioctlsocket(client, FIONBIO, &nonBlocking);
    SetHandleInformation(reinterpret_cast<HANDLE>(client), HANDLE_FLAG_INHERIT, 0);
    NoDelay(client);
    return TcpSocket(HandleOf(client));
}

TcpSocket::Io TcpSocket::Send(const char* bytes, size_t count) {
    for (;;) {
        // Windows raises no signal for a vanished peer, so no flag is needed. Fewer bytes than
        // offered may be taken, and the caller sends the rest.
        const int n = send(Sock(handle), bytes, Chunk(count), 0);
        if (n >= 0) return {Status::Done, static_cast<size_t>(n), {}};
        const int code = WSAGetLastError();
        if (code == WSAEINTR) continue;
        if (code == WSAEWOULDBLOCK) return {Status::WouldBlock, 0, {}};
        if (PeerGone(code)) return {Status::Closed, 0, {}};
        return {Status::Failed, 0, ErrorText(code)};
    }
}

TcpSocket::Io TcpSocket::Receive(char* bytes, size_t count) {
    for (;;) {
        const int n = recv(Sock(handle), bytes, Chunk(count), 0);
        if (n > 0) return {Status::Done, static_cast<size_t>(n), {}};
        // Zero is the peer's orderly end. The caller must offer at least one byte of room, since a
        // zero-length read could not be told from it.
        if (n == 0) return {Status::Closed, 0, {}};
        const int code = WSAGetLastError();
        if (code == WSAEINTR) continue;
        if (code == WSAEWOULDBLOCK) return {Status::WouldBlock, 0, {}};
        if (PeerGone(code)) return {Status::Closed, 0, {}};
        return {Status::Failed, 0, ErrorText(code)};
    }
}

void TcpSocket::ShutdownSending() {
    if (handle != kNone) shutdown(Sock(handle), SD_SEND);
}

void TcpSocket::Close() {
    // Together with the reset below this makes closing repeatable, so the destructor does nothing
    // after an explicit Close.
    if (handle == kNone) return;
    closesocket(Sock(handle));
    handle = kNone;
}

// A datagram socket on the loopback address, connected to itself: a wake-up is a datagram sent
// to it, which leaves it readable.
SocketWaker::SocketWaker() {
    if (!WinsockStarted(error)) return;
    const SOCKET s = OpenSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        error = ErrorText(WSAGetLastError());
        return;
    }
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof self;
    // Binding to port 0 lets the system choose a free port. getsockname then writes that port into
    // self, so connect aims at the socket's own address; without this step it would aim at port 0.
    // Being connected, the socket accepts datagrams only from itself.
    if (bind(s, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) {
        error = ErrorText(WSAGetLastError());
        closesocket(s);
        return;
    }
    // Both ends are one socket, so the destructor closes only readEnd; closing writeEnd as well
    // would close the same handle twice.
    readEnd = writeEnd = HandleOf(s);
}

SocketWaker::~SocketWaker() {
    if (readEnd != TcpSocket::kNone) closesocket(Sock(readEnd));
}

void SocketWaker::Signal() {
    if (writeEnd == TcpSocket::kNone) return;
    const char byte = 1;
    // The result is ignored: if the non-blocking send finds no room, earlier datagrams are still
    // waiting and already keep the socket readable.
    send(Sock(writeEnd), &byte, 1, 0);
}

// A zero time limit makes select look and return at once. The datagram is not received, so the
// signal stays visible to later calls.
bool SocketWaker::Signalled() const {
    if (readEnd == TcpSocket::kNone) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Sock(readEnd), &readable);
    timeval now{0, 0};
    return select(0, &readable, nullptr, nullptr, &now) > 0;
}

int WaitForSockets(std::span<SocketWait> waits, int timeoutMs, std::string& error) {
    // select, not WSAPoll, which misses failed connections on older Windows versions; the sets
    // hold far fewer sockets than FD_SETSIZE.
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    for (const SocketWait& wait : waits) {
        // An empty handle would enter the sets as an invalid socket and make select fail for all
        // the others.
        if (wait.handle == TcpSocket::kNone) continue;
        if (wait.wantRead) FD_SET(Sock(wait.handle), &readable);
        if (wait.wantWrite) FD_SET(Sock(wait.handle), &writable);
        // Failures are watched even for an entry that wants neither reading nor writing.
        FD_SET(Sock(wait.handle), &failed);
    }
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // A null limit waits without end, which is how a negative timeout is honoured.
    const int ready = select(0, &readable, &writable, &failed, timeoutMs < 0 ? nullptr : &limit);
    if (ready == SOCKET_ERROR) {
        const int code = WSAGetLastError();
        // An interrupted wait returns -1 without a reason, a real failure -2 with one; the
        // entries' flags are not touched in either case.
        if (code == WSAEINTR) return -1;
        error = ErrorText(code);
        return -2;
    }
    // select counts a socket once for each set it is in, so one both readable and writable adds 2.
    // Counting again gives the number of entries, as poll does.
    int count = 0;
    for (SocketWait& wait : waits) {
        const SOCKET s = Sock(wait.handle);
        // The handle is tested first, so skipped entries get false in all three flags rather than
        // keeping old values.
        wait.readable = wait.handle != TcpSocket::kNone && wait.wantRead && FD_ISSET(s, &readable);
        wait.writable = wait.handle != TcpSocket::kNone && wait.wantWrite && FD_ISSET(s, &writable);
        wait.broken = wait.handle != TcpSocket::kNone && FD_ISSET(s, &failed);
        if (wait.readable || wait.writable || wait.broken) ++count;
    }
    return count;
}
