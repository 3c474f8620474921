#pragma once
// A scripted server for the faults a real one may show.
#include <functional>
#include <thread>

#include "platform/TcpSocket.h"

// A listening socket on 127.0.0.1 whose single client is handled by `behaviour(client)` in a
// thread; the connection is closed when the behaviour returns.
class FakeServer {
public:
    explicit FakeServer(std::function<void(TcpSocket& client)> behaviour);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;
    int Port() const { return port; }
    // Ends the thread: closes the listening socket (a client never came) and joins.
    void Join();

private:
    TcpSocket listening;
    int port = 0;
    std::thread thread;
};
