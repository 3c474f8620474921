/*
 * Runs an XVC server on a simulated board inside the calling process. Send feeds the request to
 * the protocol, which works the board at once and appends its replies to a buffer; Receive then
 * hands them out from a read position. Both fail until Open has succeeded, and Close drops board,
 * protocol and unread replies together.
 */
#include "sim/SimXvcLink.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "base/Text.h"
#include "platform/Ini.h"

SimXvcLink::SimXvcLink(CableConfig cableConfig) : config(std::move(cableConfig)) {}

int SimXvcLink::Open(std::string& reason) {
    Close();
    // The board becomes a member only once it has opened, so a failed Open leaves the link closed.
    auto made = std::make_unique<SimPortIo>(config);
    if (made->Open(reason) != 0) return 1;
    board = std::move(made);
    protocol = std::make_unique<XvcProtocol>(*board);
    logPath = StripComment(IniGetString("Simulator", "Log", "", 4096, config.fcdPath));
    return 0;
}

void SimXvcLink::Close() {
    // Open and the destructor also call this, so closing twice must do nothing.
    if (board == nullptr) return;
    board->Close();  // saves the image, writes the board's log
    if (!logPath.empty()) {
        std::ofstream log(logPath, std::ios::app);
        log << protocol->Summary() << "\n";
    }
    // The protocol works on the board, so it goes first.
    protocol.reset();
    board.reset();
    answers.clear();
    answersHead = 0;
}

ByteLink::Status SimXvcLink::Send(std::span<const uint8_t> bytes, int, std::string& error) {
    if (protocol == nullptr) {
        error = "not open";
        return Status::Failed;
    }
    if (protocol->QuitSeen()) return Status::Closed;
    // Space is reclaimed only when everything was read; unread replies stay ahead of new ones.
    if (answersHead == answers.size()) {
        answers.clear();
        answersHead = 0;
    }
    protocol->Feed(bytes, answers);
    return Status::Done;
}

ByteLink::Status SimXvcLink::Receive(std::span<uint8_t> into, size_t& got, Deadline, std::string& error) {
    got = 0;
    if (protocol == nullptr) {
        error = "not open";
        return Status::Failed;
    }
    // Replies arise only in Send, so waiting for the deadline could bring nothing. Those left
    // after a quit are still delivered before Closed.
    if (answersHead == answers.size()) return protocol->QuitSeen() ? Status::Closed : Status::TimedOut;
    got = std::min(into.size(), answers.size() - answersHead);
    std::memcpy(into.data(), answers.data() + answersHead, got);
    answersHead += got;
    return Status::Done;
}

void SimXvcLink::Sleep(int ms) {
    if (board != nullptr) board->Pause(ms);
}

int SimXvcLink::Persist(std::string& reason) { return board != nullptr ? board->Persist(reason) : 0; }
