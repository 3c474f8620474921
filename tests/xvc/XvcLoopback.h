#pragma once
// Loopback pieces for the XVC tests: the simulated board served over XVC in a thread (the server
// of bsrflash-sim, in-process), and the reading of one request for a fake server to forward.
#include <memory>
#include <string>
#include <thread>

#include "platform/TcpSocket.h"
#include "sim/RemoteBitbangServer.h"
#include "sim/SimImageFile.h"
#include "support/FakeServer.h"
#include "support/LoopbackSocket.h"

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

// The bytes of one request: "shift:" with its length, or "settck:" with its period, read
// whole; empty when the peer closed or stalled for `ms`.
std::string ReadRequest(TcpSocket& socket, int ms);
