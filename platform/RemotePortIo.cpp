#include "platform/RemotePortIo.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/Console.h"
#include "platform/CablePortAddress.h"
#include "platform/Pause.h"
#include "platform/SocketWait.h"

namespace {
// Requests held before they are sent without being asked to: small against a window of
// captured scans, so that the server works on the start of a window while the rest is queued.
constexpr size_t kBatchBytes = 16 * 1024;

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
    if (socket.IsOpen()) Close();
    failed = false;
    unconfirmed = false;
    lastData = -1;
    out.clear();
    ClearPending();
    readsQueued = readsAnswered = 0;
    const std::string where = host + ":" + std::to_string(port);
    if (port < 1 || port > 65535) {
        reason = "remote_bitbang port " + std::to_string(port) + " is out of range";
        return 1;
    }
    std::string error;
    switch (TcpSocket::Connect(host, port, timeoutMs, socket, error)) {
    case TcpSocket::ConnectStatus::Connected:
        break;
    case TcpSocket::ConnectStatus::NoAddress:
        reason = "cannot resolve remote_bitbang host " + host + " (" + error + ")";
        return 1;
    case TcpSocket::ConnectStatus::Failed:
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
    for (size_t i = answered; i < pending.size(); ++i)
        if (pending[i] != nullptr) *pending[i] = 0;
    ClearPending();
    PrintMessage("\nRemote JTAG cable failure: " + reason + " !\n", 0);
}

void RemotePortIo::ClearPending() {
    pending.clear();
    answered = 0;
    targetsPending = 0;
}

bool RemotePortIo::TakeAnswers(const char* bytes, size_t count) {
    // The list state is kept in locals while the answers go out: a store through a target could
    // alias any member, which would reload them for every answer.
    size_t next = answered;
    size_t targetsLeft = targetsPending;
    uint8_t* const* const list = pending.data();
    const size_t owed = pending.size();
    auto commit = [&] {
        readsAnswered += next - answered;
        answered = next;
        targetsPending = targetsLeft;
    };
    for (size_t i = 0; i < count; ++i) {
        const char answer = bytes[i];
        if (answer != '0' && answer != '1') {
            commit();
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
        if (next >= owed) {
            commit();
            Fail("the remote_bitbang server answered a read that was never made");
            return false;
        }
        uint8_t* const target = list[next++];
        if (target != nullptr) {
            *target = answer == '1' ? kPortStatusTdo : 0;
            --targetsLeft;
        }
    }
    commit();
    if (!Owed()) {
        ClearPending();
    } else if (answered >= 4096 && answered * 2 >= pending.size()) {
        // Keeps the list from growing while some read is always owed.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(answered));
        answered = 0;
    }
    return true;
}

RemotePortIo::Deadline RemotePortIo::AnswerDeadline() const {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

bool RemotePortIo::Receive(bool wait, Deadline deadline) {
    char buffer[4096];
    while (!failed) {
        const TcpSocket::Io got = socket.Receive(buffer, sizeof buffer);
        if (got.status == TcpSocket::Status::Done) {
            if (!TakeAnswers(buffer, got.count)) return false;
            if (got.count < sizeof buffer) return true;
            // More may be waiting; take it without waiting, since nothing more may be owed.
            wait = false;
            continue;
        }
        if (got.status == TcpSocket::Status::Closed) {
            Fail("the remote_bitbang server closed the connection");
            return false;
        }
        if (got.status == TcpSocket::Status::Failed) {
            Fail("connection to the remote_bitbang server lost (" + got.error + ")");
            return false;
        }
        if (!wait) return true;
        SocketWait p{socket.NativeHandle(), true, false};
        std::string error;
        const int ready = WaitForSockets({&p, 1}, MsLeft(deadline), error);
        if (ready == 0) {
            Fail("the remote_bitbang server did not answer within " +
                 std::to_string(timeoutMs) + " ms");
            return false;
        }
        if (ready == -2) {
            Fail("waiting for the remote_bitbang server failed (" + error + ")");
            return false;
        }
        // Something has arrived (read it), or the wait was interrupted (wait again).
        wait = ready < 0;
    }
    return false;
}

bool RemotePortIo::Flush() {
    size_t sent = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!failed && sent < out.size()) {
        const TcpSocket::Io put = socket.Send(out.data() + sent, out.size() - sent);
        if (put.status == TcpSocket::Status::Done) {
            sent += put.count;
            bytesSent += put.count;
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            continue;
        }
        if (put.status == TcpSocket::Status::Closed) {
            Fail("the remote_bitbang server closed the connection");
            break;
        }
        if (put.status == TcpSocket::Status::Failed) {
            Fail("sending to the remote_bitbang server failed (" + put.error + ")");
            break;
        }
        // The server is not taking requests yet; take in its answers meanwhile, since it may
        // be waiting for us to read them.
        SocketWait p{socket.NativeHandle(), true, true};
        std::string error;
        const int ready = WaitForSockets({&p, 1}, MsLeft(deadline), error);
        if (ready == 0) {
            Fail("the remote_bitbang server stopped taking requests for " +
                 std::to_string(timeoutMs) + " ms");
            break;
        }
        if (ready > 0 && (p.readable || p.broken)) Receive(false, deadline);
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
    if (socket.IsOpen() && !failed) AddWrite(address, value);
}

void RemotePortIo::AddWrite(uint16_t address, uint8_t value) {
    if (CablePortOffset(address) != kPortDataOffset) return;
    // Most writes keep TRST: one pin request, without building a string.
    if (lastData >= 0 && ((lastData ^ value) & kTrst) == 0)
        out.push_back(PinRequest(value));
    else
        out += EncodeDataWrite(lastData, value);
    lastData = value;
    unconfirmed = true;
    if (out.size() >= kBatchBytes) Flush();
}

void RemotePortIo::ReadLater(uint16_t address, uint8_t* target) {
    if (socket.IsOpen() && !failed)
        AddRead(address, target);
    else if (target != nullptr)
        *target = Read(address);
}

void RemotePortIo::AddRead(uint16_t address, uint8_t* target) {
    if (CablePortOffset(address) != kPortStatusOffset) {
        if (target != nullptr) *target = Read(address);
        return;
    }
    out += 'R';
    pending.push_back(target);
    ++readsQueued;
    if (target != nullptr) ++targetsPending;
    unconfirmed = false;  // its answer, once awaited, confirms everything before it
    if (out.size() >= kBatchBytes) Flush();
}

void RemotePortIo::Transfer(std::span<const PortOp> accesses) {
    size_t i = 0;
    while (i < accesses.size()) {
        if (!socket.IsOpen() || failed) {
            // As Read answers then.
            for (; i < accesses.size(); ++i)
                if (accesses[i].read && accesses[i].target != nullptr) *accesses[i].target = 0;
            return;
        }
        // The common accesses (pin writes that keep TRST, status reads) go straight into the
        // request buffer, one byte each, with the state in locals; any other one goes the way
        // of Write or ReadLater.
        const size_t start = out.size();
        out.resize(start + (accesses.size() - i));
        char* const first = out.data() + start;
        char* at = first;
        int last = lastData;
        size_t reads = 0, targets = 0;
        bool endsWithWrite = unconfirmed;
        for (; i < accesses.size(); ++i) {
            const PortOp& access = accesses[i];
            if (access.read) {
                if (CablePortOffset(access.address) != kPortStatusOffset) break;
                *at++ = 'R';
                pending.push_back(access.target);
                ++reads;
                if (access.target != nullptr) ++targets;
                endsWithWrite = false;
            } else {
                if (last < 0 || ((last ^ access.value) & kTrst) != 0 ||
                    CablePortOffset(access.address) != kPortDataOffset)
                    break;
                *at++ = PinRequest(access.value);
                last = access.value;
                endsWithWrite = true;
            }
        }
        out.resize(start + static_cast<size_t>(at - first));
        lastData = last;
        readsQueued += reads;
        targetsPending += targets;
        unconfirmed = endsWithWrite;
        if (i < accesses.size()) {
            const PortOp& access = accesses[i++];
            if (access.read)
                AddRead(access.address, access.target);
            else
                AddWrite(access.address, access.value);
        }
        if (out.size() >= kBatchBytes) Flush();
    }
}

uint8_t RemotePortIo::Read(uint16_t address) {
    const int offset = CablePortOffset(address);
    if (!socket.IsOpen() || failed) return 0;
    if (offset == kPortDataOffset) return lastData < 0 ? 0 : static_cast<uint8_t>(lastData);
    if (offset != kPortStatusOffset) return 0;
    uint8_t value = 0;
    ReadLater(address, &value);
    Sync();
    return failed ? 0 : value;
}

int RemotePortIo::Sync() {
    if (!socket.IsOpen()) return failed ? 1 : 0;
    if (!failed && targetsPending > 0) {
        Flush();
        ++roundTrips;
        AwaitTargets();
    } else if (!failed) {
        Confirm();
    }
    return failed ? 1 : 0;
}

int RemotePortIo::SyncReads(uint64_t count) {
    if (!socket.IsOpen()) return failed ? 1 : 0;
    if (!failed && readsAnswered < count) {
        Flush();
        ++roundTrips;
        const Deadline deadline = AnswerDeadline();
        while (!failed && readsAnswered < count) Receive(true, deadline);
    }
    return failed ? 1 : 0;
}

void RemotePortIo::Confirm() {
    if (!socket.IsOpen() || failed) return;
    if (unconfirmed) {
        out += 'R';
        pending.push_back(nullptr);
        ++readsQueued;  // its answer counts among readsAnswered
    }
    Flush();
    const Deadline deadline = AnswerDeadline();
    while (!failed && Owed()) Receive(true, deadline);
    if (!failed) unconfirmed = false;
}

void RemotePortIo::Pause(int ms) {
    // The board must see the pause after everything the tool did before it, and a server that
    // measures the pause by its own idle time must not spend part of it catching up.
    Confirm();
    const auto start = std::chrono::steady_clock::now();
    // A server drops a client silent for a few seconds: a long pause is cut into slices with a
    // request between them that touches nothing and needs no answer ('b', LED off).
    while (ms > kKeepAliveMs && socket.IsOpen() && !failed) {
        SleepMs(kKeepAliveMs);
        ms -= kKeepAliveMs;
        out += 'b';
        Flush();
    }
    SleepMs(ms);
    pauseSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RemotePortIo::Close() {
    if (!socket.IsOpen()) return;
    if (!failed) {
        Flush();
        // Take every answer still owed: closing with unread data would reset the connection,
        // and the server could lose requests it has not processed yet.
        const Deadline deadline = AnswerDeadline();
        while (!failed && Owed()) Receive(true, deadline);
        if (!failed) {
            out = "Q";
            Flush();
        }
        if (!failed) {
            socket.ShutdownSending();
            // Wait (bounded) until the server has closed its side after the goodbye.
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            char buffer[256];
            for (;;) {
                SocketWait p{socket.NativeHandle(), true, false};
                std::string error;
                const int ready = WaitForSockets({&p, 1}, MsLeft(deadline), error);
                if (ready == -1) continue;
                if (ready <= 0) break;
                const TcpSocket::Io got = socket.Receive(buffer, sizeof buffer);
                if (got.status == TcpSocket::Status::WouldBlock) continue;
                if (got.status != TcpSocket::Status::Done) break;
            }
        }
    }
    socket.Close();
    out.clear();
    ClearPending();
}
