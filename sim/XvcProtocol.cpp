/*
 * Decodes an XVC byte stream and plays its shifts on the board as port writes and reads. Feed
 * collects bytes, which may cut a command anywhere, and runs Step until the rest is incomplete or
 * the session has ended. Step handles one command at the head position and appends its reply. End
 * is final: later input is refused, and its reason appears in the Summary line beside the
 * counters.
 */
#include "sim/XvcProtocol.h"

#include <algorithm>
#include <cstring>

#include "platform/CablePortAddress.h"

namespace {
constexpr uint16_t kDataAddress = kCablePortBase + kPortDataOffset;
constexpr uint16_t kStatusAddress = kCablePortBase + kPortStatusOffset;
constexpr char kGetInfo[] = "getinfo:";
constexpr char kSetTck[] = "settck:";
constexpr char kShift[] = "shift:";

uint32_t Le32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Whether `bytes` begin with `word`, or are a beginning of it (more has to come).
enum class Match { No, Whole, Partial };
// Only the bytes present are compared: "set" is Partial for "settck:", while "shift:" followed by
// data is Whole.
Match Begins(const uint8_t* bytes, size_t size, const char* word) {
    const size_t length = std::strlen(word);
    const size_t n = std::min(size, length);
    if (std::memcmp(bytes, word, n) != 0) return Match::No;
    return n == length ? Match::Whole : Match::Partial;
}

// Bytes outside printable ASCII become dots, so a client's binary data cannot break up the log
// line.
std::string Printable(const uint8_t* bytes, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) text += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    return text;
}
}  // namespace

XvcProtocol::XvcProtocol(PortIo& boardIo, uint32_t offered) : board(boardIo), vectorBytes(offered) {}

size_t XvcProtocol::Feed(std::span<const uint8_t> in, std::string& answers) {
    if (ended) return 0;
    pending.insert(pending.end(), in.begin(), in.end());
    // Each true result has moved the head past a command, so the loop runs out of input.
    while (!ended && Step(answers)) {
    }
    // What was handled goes; a command cut off stays for the next call.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(head));
    head = 0;
    return in.size();
}

// False means more bytes are needed or the session ended. The head then stays put, and a cut-off
// command is parsed again from its start.
bool XvcProtocol::Step(std::string& answers) {
    const uint8_t* at = pending.data() + head;
    const size_t size = pending.size() - head;
    if (size == 0) return false;
    const Match info = Begins(at, size, kGetInfo);
    if (info == Match::Whole) {
        answers += "xvcServer_v1.0:" + std::to_string(vectorBytes) + "\n";
        ++infos;
        head += 8;
        return true;
    }
    const Match tck = Begins(at, size, kSetTck);
    if (tck == Match::Whole) {
        if (size < 11) return false;
        periodNs = Le32(at + 7);
        // The board has no clock of its own to set: the period asked for is the period.
        answers.append(reinterpret_cast<const char*>(at + 7), 4);
        ++settcks;
        head += 11;
        return true;
    }
    const Match shift = Begins(at, size, kShift);
    if (shift == Match::Whole) {
        if (size < 10) return false;
        const uint32_t count = Le32(at + 6);
        // Checked before the vectors arrive, so an oversized request is not buffered first. The
        // 64-bit product cannot wrap.
        if (count > vectorBytes * 8ull) {
            End("shift: of " + std::to_string(count) + " bits, beyond the " + std::to_string(vectorBytes) +
                " bytes offered");
            return false;
        }
        // 13 bits take 2 bytes per vector, so the whole command is 10 + 4 = 14 bytes: all of TMS,
        // then all of TDI.
        const size_t bytes = (count + 7) / 8;
        if (size < 10 + 2 * bytes) return false;
        Shift(at + 10, at + 10 + bytes, count, answers);
        head += 10 + 2 * bytes;
        return true;
    }
    // A lone "s" could still become either of two commands, so it waits; bytes that begin none of
    // them end the session.
    if (info == Match::Partial || tck == Match::Partial || shift == Match::Partial) return false;
    End("unknown command \"" + Printable(at, std::min<size_t>(size, 16)) + "\"");
    return false;
}

// Bits go lowest first: bit 10 is mask 4 of byte 1 in each vector. The reply starts zeroed behind
// any earlier answers, so only high TDO bits need setting.
void XvcProtocol::Shift(const uint8_t* tms, const uint8_t* tdi, uint32_t count, std::string& answers) {
    const size_t first = answers.size();
    answers.append((count + 7) / 8, '\0');
    uint8_t value = kTrst;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t mask = static_cast<uint8_t>(1u << (i % 8));
        value = kTrst;
        if (tms[i / 8] & mask) value |= kTms;
        if (tdi[i / 8] & mask) value |= kTdi;
        // TCK is low in this write, which also sets up TMS and TDI. TDO is read before the rising
        // edge, as that edge may move the TAP on. The next pass brings TCK low again.
        board.Write(kDataAddress, value);
        if (board.Read(kStatusAddress) & kPortStatusTdo) answers[first + i / 8] = static_cast<char>(answers[first + i / 8] | mask);
        board.Write(kDataAddress, static_cast<uint8_t>(value | kTck));
    }
    // Repeats the last TMS and TDI levels so that only TCK changes; an empty shift leaves the port
    // untouched.
    if (count > 0) board.Write(kDataAddress, value);  // TCK low again between vectors
    ++shifts;
    clocks += count;
}

void XvcProtocol::End(const std::string& reason) {
    ended = true;
    endReason = reason;
}

std::string XvcProtocol::Summary() const {
    std::string line = "xvc client: " + std::to_string(shifts) + " shifts, " + std::to_string(clocks) +
                       " TCK cycles, " + std::to_string(settcks) + " settck";
    if (!endReason.empty()) line += ", dropped: " + endReason;
    return line;
}
