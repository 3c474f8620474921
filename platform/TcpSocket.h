#pragma once
// A non-blocking TCP socket of this system (a descriptor on POSIX systems, a Winsock SOCKET on
// Windows), closed when it goes. Sending never raises a signal; a peer that went away is
// reported as Closed. Error texts read the same on every system ("Connection refused").
#include <cstddef>
#include <cstdint>
#include <string>

struct sockaddr_storage;

class TcpSocket {
public:
    // The system's handle as a number; kNone when there is no socket.
    using Handle = std::intptr_t;
    static constexpr Handle kNone = -1;

    enum class Status { Done, WouldBlock, Closed, Failed };
    struct Io {
        Status status = Status::Failed;
        size_t count = 0;   // bytes moved when Done
        std::string error;  // when Failed
    };
    enum class ConnectStatus { Connected, NoAddress, Failed };

    TcpSocket() = default;
    ~TcpSocket() { Close(); }
    TcpSocket(TcpSocket&& other) noexcept : handle(other.handle) { other.handle = kNone; }
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Connects to `host` (a name or a numeric address) at `port` within `timeoutMs`, trying each
    // address the name has. NoAddress: the name cannot be resolved (`error` says why); Failed:
    // no address took the connection (`error` is the last reason, "time-out" when it timed out).
    static ConnectStatus Connect(const std::string& host, int port, int timeoutMs, TcpSocket& socket,
                                 std::string& error);
    // Listens on the numeric IPv4 or IPv6 `address` at `port` (0: any free port). Returns 0, or 1
    // with the reason.
    static int Listen(const std::string& address, int port, TcpSocket& socket, std::string& reason);
    // The local port the socket is bound to; 0 when it cannot be told.
    int LocalPort() const;
    // Whether the socket is bound to a loopback address (127.0.0.0/8, ::1, or 127.x mapped into
    // IPv6): only this machine can reach it.
    bool LocalIsLoopback() const;
    // Whether the address bytes (4 for IPv4, 16 for IPv6, in network order) are a loopback one.
    static bool IsLoopbackAddress(const unsigned char* bytes, size_t count);
    // Takes a waiting client (non-blocking, no delay); an empty socket when none waits.
    TcpSocket Accept();

    Io Send(const char* bytes, size_t count);
    // Done with count 0 never happens: an orderly end of the peer's side is Closed.
    Io Receive(char* bytes, size_t count);
    // Ends the sending side; the peer's reads see the end.
    void ShutdownSending();
    void Close();

    bool IsOpen() const { return handle != kNone; }
    Handle NativeHandle() const { return handle; }

private:
    explicit TcpSocket(Handle opened) : handle(opened) {}
    // The address the socket is bound to: its port and its bytes (4 for IPv4, 16 for IPv6, in
    // network order). False when it cannot be told.
    bool LocalAddress(int& port, unsigned char (&bytes)[16], size_t& count) const;
    // The system's record of that address; false when there is no socket or the system says no.
    bool BoundAddress(sockaddr_storage& bound) const;
    Handle handle = kNone;
};
