#pragma once
// Socket steps the loopback tests share: waiting, reading a number of bytes, sending all.
#include <cstddef>
#include <string>

#include "platform/TcpSocket.h"

// A socket listening on 127.0.0.1 (any free port, told in `port`); throws when it cannot.
TcpSocket ListenLoopback(int& port);
// Waits up to `ms` for `socket` to become readable (or writable); false on time-out.
bool WaitForSocket(const TcpSocket& socket, bool write, int ms);
// Reads from `socket` until `count` bytes came, the peer closed, or `ms` passed; returns them.
std::string ReadSome(TcpSocket& socket, size_t count, int ms);
// Sends all of `bytes` (waiting while the peer's buffers are full); false when the peer is gone.
bool SendAll(TcpSocket& socket, const std::string& bytes);
// A TCP port on 127.0.0.1 where nothing listens (bound once, then released).
int UnusedPort();
