/*
 * Carries bytes to and from a TCP peer on a non-blocking socket, waiting only when the system has
 * nothing to give or no room to take. Send may have to read so that a peer blocked on its own
 * answers can go on; those bytes go to the inbox, which Receive empties before it touches the
 * socket again. Open and Close both reset this state, and Finish ends a session by draining what
 * the peer still sends.
 */
#include "platform/TcpByteLink.h"

#include <algorithm>
#include <cstring>

#include "platform/Pause.h"
#include "platform/SocketWait.h"

namespace {
using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, at least 0.
int MsLeft(Clock::time_point deadline) {
    // Rounds down to whole milliseconds, so 0.9 ms left gives 0 and the wait becomes a mere poll.
    // The cap keeps a far deadline within int.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}
}  // namespace

TcpByteLink::TcpByteLink(std::string serverHost, int serverPort, std::string peerName, int timeoutMs)
    : host(std::move(serverHost)), port(serverPort), peer(std::move(peerName)), connectTimeoutMs(timeoutMs) {}

std::string TcpByteLink::Where() const {
    // Brackets keep the colons of an IPv6 address apart from the port: ::1 with port 2542 gives
    // [::1]:2542.
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

int TcpByteLink::Open(std::string& reason) {
    Close();
    if (port < 1 || port > 65535) {
        reason = peer + " port " + std::to_string(port) + " is out of range";
        return 1;
    }
    std::string error;
    switch (TcpSocket::Connect(host, port, connectTimeoutMs, socket, error)) {
    case TcpSocket::ConnectStatus::Connected:
        return 0;
    case TcpSocket::ConnectStatus::NoAddress:
        reason = "cannot resolve " + peer + " host " + host + " (" + error + ")";
        return 1;
    case TcpSocket::ConnectStatus::Failed:
        break;
    }
    reason = "no " + peer + " at " + Where() + " (" + error + ")";
    return 1;
}

void TcpByteLink::Close() {
    socket.Close();
    inbox.clear();
    inboxHead = 0;
    peerClosed = false;
}

// The peer's end is noted in peerClosed and still returns Done, so Send can go on towards a peer
// that closed only its own sending side.
ByteLink::Status TcpByteLink::TakeArrived(std::string& error) {
    uint8_t buffer[16384];
    while (!peerClosed) {
        const TcpSocket::Io got = socket.Receive(reinterpret_cast<char*>(buffer), sizeof buffer);
        if (got.status == TcpSocket::Status::WouldBlock) return Status::Done;
        if (got.status == TcpSocket::Status::Closed) {
            peerClosed = true;
            break;
        }
        if (got.status == TcpSocket::Status::Failed) {
            error = got.error;
            return Status::Failed;
        }
        // Everything was handed out, so the storage is reused instead of growing behind inboxHead.
        if (inboxHead == inbox.size()) {
            inbox.clear();
            inboxHead = 0;
        }
        inbox.insert(inbox.end(), buffer, buffer + got.count);
    }
    return Status::Done;
}

ByteLink::Status TcpByteLink::Send(std::span<const uint8_t> bytes, int timeoutMs, std::string& error) {
    if (!socket.IsOpen()) {
        error = "not connected";
        return Status::Failed;
    }
    size_t sent = 0;
    // The time-out runs from the last bytes the socket took, not from the start: a long send may
    // exceed timeoutMs in total while it advances.
    Clock::time_point progress = Clock::now();
    while (sent < bytes.size()) {
        const TcpSocket::Io put =
            socket.Send(reinterpret_cast<const char*>(bytes.data()) + sent, bytes.size() - sent);
        if (put.status == TcpSocket::Status::Done) {
            sent += put.count;
            progress = Clock::now();
            continue;
        }
        if (put.status == TcpSocket::Status::Closed) return Status::Closed;
        if (put.status == TcpSocket::Status::Failed) {
            error = put.error;
            return Status::Failed;
        }
        // The peer takes nothing now; it may be waiting for its answers to be read.
        SocketWait wait{socket.NativeHandle(), !peerClosed, true};
        // Reading is watched only until the peer's end was seen, since an ended stream stays
        // readable and would cut every wait short. An interrupted wait (-1) passes the checks
        // below and tries the send again.
        const int ready =
            WaitForSockets({&wait, 1}, MsLeft(progress + std::chrono::milliseconds(timeoutMs)), error);
        if (ready == -2) return Status::Failed;
        if (ready == 0) return Status::TimedOut;
        if (ready > 0 && (wait.readable || wait.broken) && TakeArrived(error) == Status::Failed)
            return Status::Failed;
    }
    return Status::Done;
}

ByteLink::Status TcpByteLink::Receive(std::span<uint8_t> into, size_t& got, Deadline deadline, std::string& error) {
    got = 0;
    if (!socket.IsOpen()) {
        error = "not connected";
        return Status::Failed;
    }
    for (;;) {
        // Inbox bytes arrived before anything still in the socket, so they go first to keep the
        // order. With 10 held and room for 4, successive calls give 4, 4 and 2.
        if (inboxHead < inbox.size()) {
            got = std::min(into.size(), inbox.size() - inboxHead);
            std::memcpy(into.data(), inbox.data() + inboxHead, got);
            inboxHead += got;
            return Status::Done;
        }
        if (peerClosed) return Status::Closed;
        // Tried before any wait, so data already here is delivered even when the deadline has
        // passed.
        const TcpSocket::Io taken = socket.Receive(reinterpret_cast<char*>(into.data()), into.size());
        if (taken.status == TcpSocket::Status::Done) {
            got = taken.count;
            return Status::Done;
        }
        if (taken.status == TcpSocket::Status::Closed) return Status::Closed;
        if (taken.status == TcpSocket::Status::Failed) {
            error = taken.error;
            return Status::Failed;
        }
        SocketWait wait{socket.NativeHandle(), true, false};
        const int ready = WaitForSockets({&wait, 1}, MsLeft(deadline), error);
        if (ready == -2) return Status::Failed;
        if (ready == 0) return Status::TimedOut;
    }
}

void TcpByteLink::Sleep(int ms) { SleepMs(ms); }

// Ending the sending side first lets the peer see the end and close in turn. One deadline covers
// the whole drain, however many pieces arrive; the socket itself stays open until Close.
void TcpByteLink::Finish(int timeoutMs) {
    if (!socket.IsOpen()) return;
    socket.ShutdownSending();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buffer[4096];
    while (!peerClosed) {
        size_t got = 0;
        std::string error;
        inboxHead = inbox.size();  // whatever still comes is dropped
        if (Receive(buffer, got, deadline, error) != Status::Done) break;
    }
}
