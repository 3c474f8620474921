/*
 * Serves a single client from a background thread, which is joined before the listener closes.
 */
#include "support/FakeServer.h"

#include "support/LoopbackSocket.h"

FakeServer::FakeServer(std::function<void(TcpSocket& client)> behaviour) {
    listening = ListenLoopback(port);
    thread = std::thread([this, behaviour] {
        // The limit lets Join return after about ten seconds when no client connects.
        if (!WaitForSocket(listening, false, 10000)) return;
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
