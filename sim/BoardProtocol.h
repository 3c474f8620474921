#pragma once
// The server side of one client's session on a board: the requests of a wire protocol
// (remote_bitbang, XVC) turned into the board's port accesses, with the answers they owe.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

class BoardProtocol {
public:
    virtual ~BoardProtocol() = default;
    // Handles the request bytes in `in` in order (a request cut off at the end is kept for the
    // next call) and appends the answers to `answers`. Returns the number of bytes taken.
    virtual size_t Feed(std::span<const uint8_t> in, std::string& answers) = 0;
    // The session is over: the client said goodbye, or broke the protocol (EndReason says how).
    virtual bool QuitSeen() const = 0;
    // Why the session ended by the server's choice; empty after a goodbye or while it runs.
    virtual std::string EndReason() const { return {}; }
    // One line for the board's log about the session, without line break.
    virtual std::string Summary() const = 0;
};
