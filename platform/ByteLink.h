#pragma once
// A byte stream to a peer that answers requests in order (a TCP server, or an emulated one in
// the same process), as a cable with its own protocol uses it: send, receive with a deadline,
// the tool's pauses. Failures come back with a one-line reason; the link never raises them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class ByteLink {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    enum class Status { Done, Closed, TimedOut, Failed };

    ByteLink() = default;
    ByteLink(const ByteLink&) = delete;
    ByteLink& operator=(const ByteLink&) = delete;
    virtual ~ByteLink() = default;

    // Connects. Returns 0, or non-zero with a one-line reason.
    virtual int Open(std::string& reason) = 0;
    // Gives the link back. Safe to call more than once, and before Open.
    virtual void Close() = 0;
    // Sends all of `bytes`. While the peer takes nothing, what it sends is kept for Receive, so
    // that neither side's buffers fill. TimedOut when the peer took nothing for `timeoutMs`.
    virtual Status Send(std::span<const uint8_t> bytes, int timeoutMs, std::string& error) = 0;
    // Moves what has arrived, at least one byte and at most `into.size()`, into `into`; waits
    // for it until `deadline`. `got` is the count when Done.
    virtual Status Receive(std::span<uint8_t> into, size_t& got, Deadline deadline, std::string& error) = 0;
    // The tool pauses `ms` milliseconds: a link to a real peer sleeps, an emulated one moves its
    // board's clock on.
    virtual void Sleep(int ms) = 0;
    // Ends the sending side and waits up to `timeoutMs` for the peer to end its own, so that a
    // server that saves its state when its client leaves has done so when the tool ends.
    virtual void Finish(int timeoutMs) { (void)timeoutMs; }
    // Makes what the peer keeps beyond the run last (an emulated board saves its flash image).
    virtual int Persist(std::string& reason) {
        (void)reason;
        return 0;
    }
    // Where the peer is, for messages: "host:port".
    virtual std::string Where() const = 0;
};
