#pragma once
// A ByteLink over TCP (non-blocking socket; Winsock on Windows): connects within a time-out,
// sends while taking in what the peer answers meanwhile, receives against a deadline.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteLink.h"
#include "platform/TcpSocket.h"

class TcpByteLink : public ByteLink {
public:
    // `peer` names the server in reasons, e.g. "XVC server".
    TcpByteLink(std::string host, int port, std::string peer, int connectTimeoutMs = 5000);
    ~TcpByteLink() override { Close(); }

    int Open(std::string& reason) override;
    void Close() override;
    Status Send(std::span<const uint8_t> bytes, int timeoutMs, std::string& error) override;
    Status Receive(std::span<uint8_t> into, size_t& got, Deadline deadline, std::string& error) override;
    void Sleep(int ms) override;
    void Finish(int timeoutMs) override;
    std::string Where() const override;

private:
    // Takes what has arrived into the inbox without waiting. Done (also when nothing came),
    // Closed or Failed.
    Status TakeArrived(std::string& error);

    std::string host;
    int port;
    std::string peer;
    int connectTimeoutMs;
    TcpSocket socket;
    std::vector<uint8_t> inbox;  // received while sending, not yet handed out from inboxHead on
    size_t inboxHead = 0;
    bool peerClosed = false;     // the peer's side ended (after what the inbox holds)
};
