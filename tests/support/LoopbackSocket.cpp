/*
 * Gives tests simple blocking transfers over sockets that may report WouldBlock. ReadSome waits
 * through WaitForSocket before each receive, against one overall deadline; SendAll tries first and
 * waits only when a send would block.
 */
#include "support/LoopbackSocket.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/SocketWait.h"

TcpSocket ListenLoopback(int& port) {
    TcpSocket socket;
    std::string reason;
    if (TcpSocket::Listen("127.0.0.1", 0, socket, reason) != 0)
        throw std::runtime_error("cannot listen on loopback: " + reason);
    port = socket.LocalPort();
    return socket;
}

bool WaitForSocket(const TcpSocket& socket, bool write, int ms) {
    SocketWait wait{socket.NativeHandle(), !write, write};
    std::string error;
    int ready;
    do {
        // A result of -1 starts the wait again with the full ms, so the total can exceed it.
        ready = WaitForSockets({&wait, 1}, ms, error);
    } while (ready == -1);
    return ready > 0;
}

std::string ReadSome(TcpSocket& socket, size_t count, int ms) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buffer[4096];
    while (got.size() < count) {
        // Recomputed each round, so a slow trickle of bytes cannot extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        if (!WaitForSocket(socket, false, static_cast<int>(left))) break;
        // Asks only for what is missing: with count 5000 and 4096 received, the next call takes at
        // most 904.
        const TcpSocket::Io io = socket.Receive(buffer, std::min(sizeof buffer, count - got.size()));
        if (io.status == TcpSocket::Status::WouldBlock) continue;
        if (io.status != TcpSocket::Status::Done) break;
        got.append(buffer, io.count);
    }
    return got;
}

bool SendAll(TcpSocket& socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // A partial send advances sent; each wait for room has its own ten-second limit.
        const TcpSocket::Io io = socket.Send(bytes.data() + sent, bytes.size() - sent);
        if (io.status == TcpSocket::Status::Done)
            sent += io.count;
        else if (io.status != TcpSocket::Status::WouldBlock || !WaitForSocket(socket, true, 10000))
            return false;
    }
    return true;
}

int UnusedPort() {
    int port = 0;
    ListenLoopback(port);  // closed again at once
    return port;
}
