#pragma once
// Loopback pieces for the XVC tests: the simulated board served over XVC in a thread (the server
// of bsrflash-sim, in-process), and a scripted fake server for the faults a real one may show.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/TcpSocket.h"
#include "sim/RemoteBitbangServer.h"
#include "sim/SimImageFile.h"

// The simulated board of `fcdPath` served over XVC on 127.0.0.1 (a free port) to any number of
// clients one after the other, until the object goes.
class XvcBoardServer {
public:
    explicit XvcBoardServer(const std::string& fcdPath);
    ~XvcBoardServer();
    int Port() const { return port; }

private:
    std::shared_ptr<SimImageFile> image;
    RemoteBitbangServer server;
    int port = 0;
    std::thread thread;
};

// A listening socket on 127.0.0.1 whose single client is handled by `behaviour(client)` in a
// thread; the connection is closed when the behaviour returns.
class FakeXvcServer {
public:
    explicit FakeXvcServer(std::function<void(TcpSocket& client)> behaviour);
    ~FakeXvcServer();
    int Port() const { return port; }
    // Waits until the behaviour has returned.
    void Join();

private:
    TcpSocket listening;
    int port = 0;
    std::thread thread;
};

// Reads until `count` bytes came, the peer closed, or `ms` passed; returns them.
std::string ReadSome(TcpSocket& socket, size_t count, int ms);
// Sends all of `bytes`; false when the peer is gone.
bool SendAll(TcpSocket& socket, const std::string& bytes);
// The bytes of one request: "shift:" with its length, or "settck:" with its period, read
// whole; empty when the peer closed or stalled for `ms`.
std::string ReadRequest(TcpSocket& socket, int ms);
