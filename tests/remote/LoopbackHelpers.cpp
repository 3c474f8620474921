/*
 * Runs a test's servers on background threads and lets the test talk to them over loopback. Each
 * server binds port 0, so the system picks a free port, and its constructor starts the thread only
 * once the port is known. EchoServer gathers boards and byte counts through a session callback
 * with no lock, so they are to be read after Join(). ReadSome and SendAll carry a scripted
 * server's traffic, both waiting through WaitFor.
 */
#include "LoopbackHelpers.h"

#include <chrono>
#include <stdexcept>

#include "platform/SocketWait.h"

namespace {
TcpSocket ListenLoopback(int& port) {
    TcpSocket socket;
    std::string reason;
    if (TcpSocket::Listen("127.0.0.1", 0, socket, reason) != 0)
        throw std::runtime_error("cannot listen on loopback: " + reason);
    port = socket.LocalPort();
    return socket;
}

// Waits up to `ms` for `socket` to become readable (or writable); false on time-out.
bool WaitFor(const TcpSocket& socket, bool write, int ms) {
    SocketWait wait{socket.NativeHandle(), !write, write};
    std::string error;
    int ready;
    do {
        // A result of -1 starts the wait again with the full `ms`, so the total can exceed it;
        // other negative results count as not ready.
        ready = WaitForSockets({&wait, 1}, ms, error);
    } while (ready == -1);
    return ready > 0;
}
}  // namespace

void EchoBoard::Write(uint16_t address, uint8_t value) {
    if (address != 0x378) {
        ++foreignAccesses;
        return;
    }
    ++writes;
    // TRST is active low. `last` starts at 0x04, so a first write of 0x04 logs no change, while
    // 0x00 logs "T1".
    if (((last ^ value) & 0x04) != 0) events.push_back((value & 0x04) != 0 ? "T0" : "T1");
    const bool rising = (last & 0x01) == 0 && (value & 0x01) != 0;
    if (rising) {
        const int tms = (value & 0x02) != 0 ? 1 : 0;
        const int tdi = (value & 0x40) != 0 ? 1 : 0;
        events.push_back("C" + std::to_string(tms) + std::to_string(tdi));
        // Writing 0x45 after 0x04 is a rising edge with TMS 0 and TDI 1: it logs "C01", and the
        // next Read returns 0x10.
        if ((value & 0x04) != 0) tdo = tdi;  // held in reset while TRST is asserted
    }
    last = value;
}

uint8_t EchoBoard::Read(uint16_t address) {
    if (address != 0x379) {
        ++foreignAccesses;
        return 0;
    }
    ++reads;
    return tdo != 0 ? 0x10 : 0x00;
}

std::vector<std::string> TapEvents(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e.empty() || e[0] != 'P') out.push_back(e);
    return out;
}

EchoServer::EchoServer(int clients)
    : server([](std::string&) -> std::unique_ptr<PortIo> { return std::make_unique<EchoBoard>(); }) {
    server.SetSessionReport([this](PortIo& board, const RemoteBitbangDecoder& decoder) {
        // The cast holds because the factory above makes only EchoBoards; the copy outlives the
        // session's own board.
        boards.push_back(static_cast<EchoBoard&>(board));
        unknown += decoder.UnknownBytes();
    });
    std::string reason;
    if (server.Listen("127.0.0.1", 0, reason) != 0) throw std::runtime_error(reason);
    port = server.BoundPort();
    thread = std::thread([this, clients] { server.Serve(clients); });
}

EchoServer::~EchoServer() {
    server.Stop();
    if (thread.joinable()) thread.join();
}

void EchoServer::Join() {
    if (thread.joinable()) thread.join();
}

FakeServer::FakeServer(std::function<void(TcpSocket& client)> behaviour) {
    listening = ListenLoopback(port);
    thread = std::thread([this, behaviour] {
        // Join() waits for this thread before it closes the listening socket, so this limit is
        // what ends the thread when no client connects.
        if (!WaitFor(listening, false, 10000)) return;
        TcpSocket client = listening.Accept();
        if (!client.IsOpen()) return;
        behaviour(client);
    });
}

FakeServer::~FakeServer() { Join(); }

void FakeServer::Join() {
    if (thread.joinable()) thread.join();
    listening.Close();
}

std::string ReadSome(TcpSocket& socket, size_t count, int ms) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buffer[4096];
    while (got.size() < count) {
        // The deadline is fixed once, so data arriving in small pieces cannot extend the total
        // time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        if (!WaitFor(socket, false, static_cast<int>(left))) break;
        // Capped at the missing bytes, so anything beyond `count` stays in the socket for the next
        // call.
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
        const TcpSocket::Io io = socket.Send(bytes.data() + sent, bytes.size() - sent);
        // A send may take only part of the bytes; the rest follows from `sent`. The 10 s limit
        // applies to each wait, not to the whole transfer.
        if (io.status == TcpSocket::Status::Done)
            sent += io.count;
        else if (io.status != TcpSocket::Status::WouldBlock || !WaitFor(socket, true, 10000))
            return false;
    }
    return true;
}

int UnusedPort() {
    int port = 0;
    ListenLoopback(port);  // closed again at once
    return port;
}
