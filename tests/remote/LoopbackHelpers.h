#pragma once
// Loopback helpers for the remote driver's tests: a test board that a TAP would see the same
// way whichever path its accesses take and a server thread around it (the scripted fake server
// and the socket steps are in support/).
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/PortIo.h"
#include "platform/TcpSocket.h"
#include "sim/RemoteBitbangServer.h"
#include "support/FakeServer.h"
#include "support/LoopbackSocket.h"

// A board that logs what a TAP reacts to: TRST changes ("T1" asserted, "T0" released) and rising
// TCK edges ("C" + TMS + TDI), and pauses ("P<ms>"). TDO repeats the TDI of the previous rising
// edge (a one-bit bypass register), so a captured scan shows whether reads meet the right bits.
class EchoBoard : public PortIo {
public:
    int Open(std::string&) override { return 0; }
    void Write(uint16_t address, uint8_t value) override;
    uint8_t Read(uint16_t address) override;
    void Pause(int ms) override { events.push_back("P" + std::to_string(ms)); }

    std::vector<std::string> events;
    int writes = 0;
    int reads = 0;
    int foreignAccesses = 0;  // accesses to other addresses than 0x378 / 0x379

private:
    uint8_t last = 0x04;
    int tdo = 0;
};

// The events without the pauses.
std::vector<std::string> TapEvents(const std::vector<std::string>& events);

// A bsrflash-style server on 127.0.0.1 (any free port) in a thread, serving `clients` clients
// with a fresh EchoBoard each; the boards are kept for inspection after Join().
class EchoServer {
public:
    explicit EchoServer(int clients = 1);
    ~EchoServer();
    int Port() const { return port; }
    // Waits until the server has served its clients; then boards() holds their boards.
    void Join();
    const std::vector<EchoBoard>& Boards() const { return boards; }
    uint64_t UnknownBytes() const { return unknown; }

private:
    RemoteBitbangServer server;
    std::vector<EchoBoard> boards;
    uint64_t unknown = 0;
    int port = 0;
    std::thread thread;
};
