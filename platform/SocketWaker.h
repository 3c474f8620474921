#pragma once
// Something a socket wait can watch besides its sockets, to be woken from elsewhere: a signal
// handler, a console control handler, another thread. A pipe on POSIX systems, a loopback
// datagram socket on Windows (Winsock waits only for sockets).
#include "platform/TcpSocket.h"

class SocketWaker {
public:
    SocketWaker();
    ~SocketWaker();
    SocketWaker(const SocketWaker&) = delete;
    SocketWaker& operator=(const SocketWaker&) = delete;

    // False when it could not be made (`Error()` says why).
    bool IsReady() const { return readEnd != TcpSocket::kNone; }
    const std::string& Error() const { return error; }
    // Wakes every wait on it, now and later. Safe in a signal handler.
    void Signal();
    // Whether Signal() was called.
    bool Signalled() const;
    // What a SocketWait watches for reading.
    TcpSocket::Handle NativeHandle() const { return readEnd; }

private:
    TcpSocket::Handle readEnd = TcpSocket::kNone;
    TcpSocket::Handle writeEnd = TcpSocket::kNone;
    std::string error;
};
