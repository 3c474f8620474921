#pragma once
// Serves a board (any PortIo, normally the simulated one) to remote_bitbang clients over TCP:
// the tool's remote driver, OpenOCD. One client at a time; each client gets a fresh board from
// the factory, and the board is closed (its flash image saved) when the client leaves. A client
// that sends nothing, or does not take its answers, for the idle limit is dropped; a client that
// comes while another is served is told so in one line of text and closed. The protocol is
// remote_bitbang unless another one (XVC) is set.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/PortIo.h"
#include "platform/SocketWaker.h"
#include "platform/TcpSocket.h"
#include "sim/BoardProtocol.h"

// Turns remote_bitbang requests into the port accesses the cable would make on a parallel port:
// pin and reset requests become data-register writes at 0x378, 'R' a status read at 0x379.
class RemoteBitbangDecoder : public BoardProtocol {
public:
    explicit RemoteBitbangDecoder(PortIo& board) : board(board) {}

    // Handles the requests in `in` in order and appends one answer ('0' or '1') per 'R' to
    // `answers`. Stops after a 'Q'. Returns the number of bytes handled.
    size_t Feed(std::span<const uint8_t> in, std::string& answers) override;

    bool QuitSeen() const override { return quit; }
    std::string Summary() const override;
    // Bytes that are no request of the protocol; they are skipped.
    uint64_t UnknownBytes() const { return unknownBytes; }
    uint64_t Requests() const { return requests; }
    // The data-register value the last pin or reset request produced.
    uint8_t DataValue() const { return data; }

private:
    PortIo& board;
    uint8_t data = 0x04;  // TRST released, TCK, TMS and TDI low
    bool quit = false;
    uint64_t unknownBytes = 0;
    uint64_t requests = 0;
};

class RemoteBitbangServer {
public:
    // Makes and opens a board for a new client; null with a reason when it cannot.
    using BoardFactory = std::function<std::unique_ptr<PortIo>(std::string& reason)>;
    // Told about each client that left: its requests and its unknown bytes.
    using SessionReport = std::function<void(PortIo& board, const RemoteBitbangDecoder& decoder)>;

    // The server side of another protocol for each client's board, and what is told about each
    // client that left.
    using ProtocolFactory = std::function<std::unique_ptr<BoardProtocol>(PortIo& board)>;
    using ProtocolReport = std::function<void(PortIo& board, const BoardProtocol& protocol)>;

    explicit RemoteBitbangServer(BoardFactory factory);
    ~RemoteBitbangServer();
    RemoteBitbangServer(const RemoteBitbangServer&) = delete;
    RemoteBitbangServer& operator=(const RemoteBitbangServer&) = delete;

    // Binds and listens on `address` (numeric IPv4 or IPv6) and `port` (0: any free port).
    // Returns 0, or 1 with a reason.
    int Listen(const std::string& address, int port, std::string& reason);
    // The port actually bound (after Listen).
    int BoundPort() const { return boundPort; }
    // Whether the bound address is a loopback one (127.0.0.0/8, ::1): only this machine can
    // connect.
    bool OnLoopback() const { return loopback; }

    // Serves clients one after the other until Stop() or, when `maxClients` > 0, until that
    // many have left. Returns 0, or 1 when a board could not be made.
    int Serve(int maxClients = 0);
    // Ends Serve soon: the current client's board is closed (saved) first. Safe to call from a
    // signal handler or another thread.
    void Stop();

    void SetSessionReport(SessionReport report) { sessionReport = std::move(report); }
    // Serves `factory`'s protocol instead of remote_bitbang; `report` replaces the session report.
    void SetProtocol(ProtocolFactory factory, ProtocolReport report) {
        protocolFactory = std::move(factory);
        protocolReport = std::move(report);
    }
    // Told, in one line without line break, about each client dropped or refused.
    void SetNotice(std::function<void(const std::string&)> notice) { noticeSink = std::move(notice); }
    // Longest time a client may send nothing, or leave its answers untaken, before it is dropped;
    // 0 waits for ever.
    void SetIdleLimitMs(int ms) { idleLimitMs = ms; }
    static constexpr int kDefaultIdleLimitMs = 5000;
    // What a client that comes while another is served receives before it is closed.
    static constexpr const char* kBusyText = "bsrflash-sim: busy with another client, try again later\n";
    // Why Serve returned 1.
    const std::string& LastError() const { return lastError; }
    // Largest wall-clock gap handed to the board as one pause.
    static constexpr int kMaxPauseMs = 60000;

private:
    // Runs one client until it leaves or Stop(); false when the board could not be made.
    bool ServeClient(TcpSocket& client);
    bool StopRequested() const;
    // Answers a client that came while another is served, and lets it go.
    void Refuse();
    void Notice(const std::string& text) {
        if (noticeSink) noticeSink(text);
    }

    BoardFactory factory;
    SessionReport sessionReport;
    ProtocolFactory protocolFactory;
    ProtocolReport protocolReport;
    std::function<void(const std::string&)> noticeSink;
    int idleLimitMs = kDefaultIdleLimitMs;
    TcpSocket listening;
    int boundPort = 0;
    bool loopback = false;
    SocketWaker stopper;
    std::string lastError;
};
