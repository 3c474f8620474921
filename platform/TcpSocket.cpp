/*
 * Reports where a socket is bound and hands sockets over by move. LocalAddress splits the bound
 * address into a port and raw bytes; the port and loopback queries both build on it, so a failed
 * lookup reads as port 0 or as not loopback.
 */
#include "platform/TcpSocket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstring>

bool TcpSocket::IsLoopbackAddress(const unsigned char* bytes, size_t count) {
    if (count == 4) return bytes[0] == 127;
    if (count != 16) return false;
    bool zeros = true;  // bytes 0 to 9
    for (size_t i = 0; i < 10; ++i) zeros = zeros && bytes[i] == 0;
    if (!zeros) return false;
    if (bytes[10] == 0xFF && bytes[11] == 0xFF) return bytes[12] == 127;  // IPv4 mapped
    for (size_t i = 10; i < 15; ++i)
        if (bytes[i] != 0) return false;
    return bytes[15] == 1;  // ::1
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        // Comes first, or the handle held so far would be lost when it is overwritten.
        Close();
        handle = other.handle;
        other.handle = kNone;
    }
    return *this;
}

bool TcpSocket::LocalAddress(int& port, unsigned char (&bytes)[16], size_t& count) const {
    sockaddr_storage bound{};
    if (!BoundAddress(bound)) return false;
    if (bound.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&bound);
        port = ntohs(v4->sin_port);
        count = 4;
        // The bytes stay in network order, so bytes[0] is the first octet, which IsLoopbackAddress
        // tests; bytes 4 to 15 are left untouched.
        std::memcpy(bytes, &v4->sin_addr, count);
        return true;
    }
    if (bound.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&bound);
        port = ntohs(v6->sin6_port);
        count = 16;
        std::memcpy(bytes, &v6->sin6_addr, count);
        return true;
    }
    return false;
}

int TcpSocket::LocalPort() const {
    int port = 0;
    unsigned char bytes[16] = {};
    size_t count = 0;
    return LocalAddress(port, bytes, count) ? port : 0;
}

bool TcpSocket::LocalIsLoopback() const {
    int port = 0;
    unsigned char bytes[16] = {};
    size_t count = 0;
    return LocalAddress(port, bytes, count) && IsLoopbackAddress(bytes, count);
}
