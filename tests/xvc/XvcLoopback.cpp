/*
 * Runs a simulated board behind an XVC server on a background thread, and cuts a client's byte
 * stream into single requests for fake servers to answer or forward.
 */
#include "XvcLoopback.h"

#include <stdexcept>

#include "cable/CableConfig.h"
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
    // Started last, once the protocol is set and the port is bound, so Port() is valid as soon as
    // the constructor returns.
    thread = std::thread([this] { server.Serve(); });
}

XvcBoardServer::~XvcBoardServer() {
    // Stop must precede the join, which waits for Serve to return.
    server.Stop();
    if (thread.joinable()) thread.join();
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
    // TMS and TDI follow together: 41 bits mean 2 * 6 = 12 bytes.
    return head + length + ReadSome(socket, 2 * ((bits + 7) / 8), ms);
}
