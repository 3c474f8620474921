#include "XvcLoopback.h"

#include <chrono>
#include <stdexcept>

#include "cable/CableConfig.h"
#include "platform/SocketWait.h"
#include "sim/SimPortIo.h"
#include "sim/XvcProtocol.h"

XvcBoardServer::XvcBoardServer(const std::string& fcdPath)
    : image(std::make_shared<SimImageFile>()),
      server([fcdPath, this](std::string& reason) -> std::unique_ptr<PortIo> {
          CableConfig config;
          config.driver = CableDriver::Sim;
          config.fcdPath = fcdPath;
          auto board = std::make_unique<SimPortIo>(config, image);
          if (board->Open(reason) != 0) return nullptr;
          return board;
      }) {
    server.SetProtocol([](PortIo& board) { return std::make_unique<XvcProtocol>(board); }, nullptr);
    std::string reason;
    if (server.Listen("127.0.0.1", 0, reason) != 0) throw std::runtime_error(reason);
    port = server.BoundPort();
    thread = std::thread([this] { server.Serve(); });
}

XvcBoardServer::~XvcBoardServer() {
    server.Stop();
    if (thread.joinable()) thread.join();
}

namespace {
bool WaitReadable(TcpSocket& socket, int ms) {
    SocketWait wait{socket.NativeHandle(), true, false};
    std::string error;
    int ready;
    do {
        ready = WaitForSockets({&wait, 1}, ms, error);
    } while (ready == -1);
    return ready > 0;
}
}  // namespace

FakeXvcServer::FakeXvcServer(std::function<void(TcpSocket& client)> behaviour) {
    std::string reason;
    if (TcpSocket::Listen("127.0.0.1", 0, listening, reason) != 0) throw std::runtime_error(reason);
    port = listening.LocalPort();
    thread = std::thread([this, behaviour] {
        if (!WaitReadable(listening, 10000)) return;
        TcpSocket client = listening.Accept();
        if (client.IsOpen()) behaviour(client);
    });
}

FakeXvcServer::~FakeXvcServer() { Join(); }

void FakeXvcServer::Join() {
    if (thread.joinable()) thread.join();
    listening.Close();
}

std::string ReadSome(TcpSocket& socket, size_t count, int ms) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buffer[4096];
    while (got.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || !WaitReadable(socket, static_cast<int>(left))) break;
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
        if (io.status == TcpSocket::Status::Done) {
            sent += io.count;
        } else if (io.status == TcpSocket::Status::WouldBlock) {
            SocketWait wait{socket.NativeHandle(), false, true};
            std::string error;
            WaitForSockets({&wait, 1}, 1000, error);
        } else {
            return false;
        }
    }
    return true;
}

std::string ReadRequest(TcpSocket& socket, int ms) {
    std::string head = ReadSome(socket, 1, ms);
    if (head.empty()) return {};
    if (head == "g") return head + ReadSome(socket, 7, ms);
    head += ReadSome(socket, 5, ms);
    if (head == "settck") return head + ReadSome(socket, 5, ms);
    if (head != "shift:") return head;
    const std::string length = ReadSome(socket, 4, ms);
    if (length.size() != 4) return {};
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(length[static_cast<size_t>(i)]);
    return head + length + ReadSome(socket, 2 * ((bits + 7) / 8), ms);
}
