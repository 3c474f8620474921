#include "sim/RemoteBitbangServer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "platform/CablePortAddress.h"
#include "platform/SocketWait.h"

namespace {
constexpr uint16_t kDataAddress = kCablePortBase + kPortDataOffset;
constexpr uint16_t kStatusAddress = kCablePortBase + kPortStatusOffset;
}  // namespace

size_t RemoteBitbangDecoder::Feed(std::span<const uint8_t> in, std::string& answers) {
    size_t handled = 0;
    for (const uint8_t request : in) {
        if (quit) break;
        ++handled;
        if (request >= '0' && request <= '7') {
            const int pins = request - '0';
            data = static_cast<uint8_t>((data & kTrst) | ((pins & 4) != 0 ? kTck : 0) |
                                        ((pins & 2) != 0 ? kTms : 0) | ((pins & 1) != 0 ? kTdi : 0));
            board.Write(kDataAddress, data);
        } else if (request >= 'r' && request <= 'u') {
            // 'r' + 2*TRST + SRST; the board has no system reset line, SRST is not wired.
            const bool trstAsserted = ((request - 'r') & 2) != 0;
            data = trstAsserted ? static_cast<uint8_t>(data & ~kTrst)
                                : static_cast<uint8_t>(data | kTrst);
            board.Write(kDataAddress, data);
        } else if (request == 'R') {
            answers += (board.Read(kStatusAddress) & kPortStatusTdo) != 0 ? '1' : '0';
        } else if (request == 'B' || request == 'b') {
            // LED on/off: the board has none.
        } else if (request == 'Q') {
            quit = true;
        } else {
            ++unknownBytes;
            continue;
        }
        ++requests;
    }
    return handled;
}

std::string RemoteBitbangDecoder::Summary() const {
    return "remote_bitbang client: " + std::to_string(requests) + " requests, " + std::to_string(unknownBytes) +
           " unknown bytes skipped";
}

RemoteBitbangServer::RemoteBitbangServer(BoardFactory boardFactory)
    : factory(std::move(boardFactory)) {}

RemoteBitbangServer::~RemoteBitbangServer() = default;

int RemoteBitbangServer::Listen(const std::string& address, int port, std::string& reason) {
    if (!stopper.IsReady()) {
        reason = "cannot make the stop pipe (" + stopper.Error() + ")";
        return 1;
    }
    if (port < 0 || port > 65535) {
        reason = "port " + std::to_string(port) + " is out of range";
        return 1;
    }
    TcpSocket socket;
    if (TcpSocket::Listen(address, port, socket, reason) != 0) return 1;
    boundPort = socket.LocalPort();
    loopback = socket.LocalIsLoopback();
    listening = std::move(socket);
    return 0;
}

void RemoteBitbangServer::Stop() { stopper.Signal(); }

bool RemoteBitbangServer::StopRequested() const { return stopper.Signalled(); }

int RemoteBitbangServer::Serve(int maxClients) {
    if (!listening.IsOpen()) {
        lastError = "the server is not listening";
        return 1;
    }
    int served = 0;
    while (!StopRequested()) {
        SocketWait p[2] = {{listening.NativeHandle(), true, false}, {stopper.NativeHandle(), true, false}};
        std::string error;
        const int ready = WaitForSockets(p, -1, error);
        if (ready == -1) continue;
        if (ready < 0) {
            lastError = "waiting for a client failed (" + error + ")";
            return 1;
        }
        if (p[1].readable) break;
        if (!p[0].readable) continue;
        TcpSocket client = listening.Accept();
        if (!client.IsOpen()) continue;  // the client gave up before it was taken
        const bool boardMade = ServeClient(client);
        client.Close();
        if (!boardMade) return 1;
        ++served;
        if (maxClients > 0 && served >= maxClients) break;
    }
    return 0;
}

namespace {
using Clock = std::chrono::steady_clock;

// Milliseconds left of `limitMs` since `since`, at least 0; -1 (for ever) when there is no limit.
int WaitLeft(Clock::time_point since, int limitMs) {
    if (limitMs <= 0) return -1;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    return spent >= limitMs ? 0 : static_cast<int>(limitMs - spent);
}

enum class SendResult { Sent, Gone, Stopped, Stuck };

// Sends all of `bytes`. Gives up when the client is gone, a stop was requested, or the client
// took nothing for `limitMs` (when > 0).
SendResult SendAll(TcpSocket& client, const std::string& bytes, const SocketWaker& stopper, int limitMs) {
    size_t sent = 0;
    Clock::time_point progress = Clock::now();
    while (sent < bytes.size()) {
        const TcpSocket::Io put = client.Send(bytes.data() + sent, bytes.size() - sent);
        if (put.status == TcpSocket::Status::Done) {
            sent += put.count;
            progress = Clock::now();
            continue;
        }
        if (put.status != TcpSocket::Status::WouldBlock) return SendResult::Gone;
        SocketWait p[2] = {{client.NativeHandle(), false, true}, {stopper.NativeHandle(), true, false}};
        std::string error;
        const int ready = WaitForSockets(p, WaitLeft(progress, limitMs), error);
        if (ready == -2) return SendResult::Gone;
        if (ready == 0 && WaitLeft(progress, limitMs) == 0) return SendResult::Stuck;
        if (p[1].readable) return SendResult::Stopped;
        if (p[0].broken) return SendResult::Gone;
    }
    return SendResult::Sent;
}
}  // namespace

void RemoteBitbangServer::Refuse() {
    TcpSocket client = listening.Accept();
    if (!client.IsOpen()) return;
    const std::string text = kBusyText;
    client.Send(text.data(), text.size());
    client.ShutdownSending();
    // Requests it already sent are taken, so that closing does not reset the connection before
    // the text has arrived; a bounded amount, so that a client that keeps sending cannot hold the
    // served one up.
    char buffer[4096];
    for (int taken = 0; taken < 16 && client.Receive(buffer, sizeof buffer).status == TcpSocket::Status::Done;
         ++taken) {
    }
    client.Close();
    Notice("refused a client: busy with another client");
}

bool RemoteBitbangServer::ServeClient(TcpSocket& client) {
    std::string reason;
    std::unique_ptr<PortIo> board = factory(reason);
    if (board == nullptr) {
        lastError = reason.empty() ? "the board could not be made" : reason;
        return false;
    }
    std::unique_ptr<BoardProtocol> protocol;
    if (protocolFactory) protocol = protocolFactory(*board);
    if (protocol == nullptr) protocol = std::make_unique<RemoteBitbangDecoder>(*board);
    BoardProtocol& decoder = *protocol;
    std::string answers;
    std::array<uint8_t, 64 * 1024> buffer{};
    // The board's clock must see the client's pauses: the time this server sat idle between
    // requests is handed to the board as a pause (the remote driver waits until all it sent is
    // answered before it pauses, so the idle time covers the whole pause).
    Clock::time_point idleSince = Clock::now();
    for (;;) {
        SocketWait p[3] = {{client.NativeHandle(), true, false},
                           {stopper.NativeHandle(), true, false},
                           {listening.NativeHandle(), true, false}};
        std::string error;
        const int ready = WaitForSockets(p, WaitLeft(idleSince, idleLimitMs), error);
        if (ready == -1) continue;
        if (ready < 0) break;
        if (ready == 0) {
            if (WaitLeft(idleSince, idleLimitMs) != 0) continue;
            Notice("dropped a client that sent nothing for " + std::to_string(idleLimitMs) + " ms");
            break;
        }
        if (p[1].readable) break;
        if (p[2].readable) Refuse();
        if (!p[0].readable && !p[0].broken) continue;
        const TcpSocket::Io got = client.Receive(reinterpret_cast<char*>(buffer.data()), buffer.size());
        if (got.status == TcpSocket::Status::WouldBlock) continue;
        if (got.status != TcpSocket::Status::Done) break;  // the client left (or its connection broke)
        const auto idle =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - idleSince).count();
        if (idle >= 1) board->Pause(static_cast<int>(std::min<int64_t>(idle, kMaxPauseMs)));
        answers.clear();
        decoder.Feed(std::span<const uint8_t>(buffer.data(), got.count), answers);
        // Idle from here: the client's pause can begin only once these answers have reached it.
        idleSince = Clock::now();
        if (!answers.empty()) {
            const SendResult sent = SendAll(client, answers, stopper, idleLimitMs);
            if (sent == SendResult::Stuck)
                Notice("dropped a client that took no answers for " + std::to_string(idleLimitMs) + " ms");
            if (sent != SendResult::Sent) break;
        }
        if (decoder.QuitSeen()) {
            if (!decoder.EndReason().empty()) Notice("dropped a client: " + decoder.EndReason());
            break;
        }
    }
    board->Close();  // saves the flash image
    if (protocolFactory) {
        if (protocolReport) protocolReport(*board, decoder);
    } else if (sessionReport) {
        sessionReport(*board, static_cast<const RemoteBitbangDecoder&>(decoder));
    }
    return true;
}
