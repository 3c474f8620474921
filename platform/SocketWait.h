#pragma once
// Waiting for sockets (and a SocketWaker) to become readable or writable, as poll does.
#include <span>
#include <string>

#include "platform/TcpSocket.h"

struct SocketWait {
    TcpSocket::Handle handle = TcpSocket::kNone;
    bool wantRead = false;
    bool wantWrite = false;
    // Set by WaitForSockets.
    bool readable = false;
    bool writable = false;
    bool broken = false;  // an error or hang-up on the socket
};

// Waits up to `timeoutMs` (-1: no limit) until one of `waits` is ready. Returns the number
// ready, 0 on time-out, -1 when the wait was interrupted by a signal (wait again), -2 when it
// failed (`error` says why).
int WaitForSockets(std::span<SocketWait> waits, int timeoutMs, std::string& error);
