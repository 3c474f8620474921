#include "platform/TcpSocket.h"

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
        Close();
        handle = other.handle;
        other.handle = kNone;
    }
    return *this;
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
