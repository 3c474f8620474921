#include "cable/XvcCable.h"

#include <algorithm>
#include <cstring>

#include "base/Console.h"

namespace {
using Clock = std::chrono::steady_clock;

uint32_t Le32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Answer bytes as a message shows them: printable ASCII as it is, anything else as \xNN.
std::string Shown(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) {
            text += c;
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            text += "\\x";
            text += kHex[u >> 4];
            text += kHex[u & 15];
        }
    }
    return text;
}

// The vector length of a getinfo: answer "xvcServer_v1.<minor>:<n>\n"; 0 when it is none.
uint64_t OfferedBytes(const std::string& line) {
    static const std::string kPrefix = "xvcServer_v1.";
    if (line.compare(0, kPrefix.size(), kPrefix) != 0 || line.empty() || line.back() != '\n') return 0;
    size_t at = kPrefix.size();
    const size_t minor = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    if (at == minor || at >= line.size() || line[at] != ':') return 0;
    ++at;
    uint64_t value = 0;
    const size_t first = at;
    for (; at + 1 < line.size(); ++at) {
        if (line[at] < '0' || line[at] > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(line[at] - '0');
        if (value > (uint64_t{1} << 32)) value = uint64_t{1} << 32;
    }
    // A line break after a carriage return is taken as well.
    return at == first ? 0 : value;
}
}  // namespace

XvcCable::XvcCable(XvcSettings cableSettings, std::unique_ptr<ByteLink> byteLink)
    : settings(std::move(cableSettings)), link(std::move(byteLink)) {}

XvcCable::~XvcCable() { Close(); }

std::string XvcCable::Server() const { return "the XVC server at " + link->Where(); }

int XvcCable::Open(std::string& reason) {
    if (opened) return 0;
    failed = false;
    failure.clear();
    stats = XvcStats{};
    if (link == nullptr) {
        reason = "no link for this driver";
        return 1;
    }
    if (settings.frequencyHz == 0) {
        reason = "Cable Frequency 0 Hz is out of range";
        return 1;
    }
    if (link->Open(reason) != 0) {
        link->Close();
        return 1;
    }
    opening = true;
    opened = true;
    // A server that cannot be used is left at once, without the goodbye's wait.
    const auto refuse = [this, &reason](const std::string& why) {
        reason = why;
        failed = true;
        Close();
        return 1;
    };
    std::string info;
    if (!Exchange("getinfo:", 64, true, info)) return refuse(failure);
    std::string line = info;
    if (line.size() >= 2 && line[line.size() - 2] == '\r') line.erase(line.size() - 2, 1);
    const uint64_t offered = OfferedBytes(line);
    if (offered == 0) {
        std::string shown = info;
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
        return refuse(Server() + " answered getinfo: with \"" + Shown(shown) +
                      "\" instead of xvcServer_v1.0:<vector bytes>");
    }
    vectorBytes = static_cast<uint32_t>(std::min<uint64_t>(offered, kMaxVectorBytes));
    vectorBits = vectorBytes * 8;
    tmsVector.assign(vectorBytes, 0);
    tdiVector.assign(vectorBytes, 0);
    bits = 0;
    sentBits = 0;
    owed.clear();
    captures.clear();
    answerFill = 0;

    const uint32_t asked = static_cast<uint32_t>(std::max<uint64_t>(1, (1000000000ull + settings.frequencyHz / 2) /
                                                                         settings.frequencyHz));
    std::string request = "settck:";
    for (int i = 0; i < 4; ++i) request += static_cast<char>((asked >> (8 * i)) & 0xFF);
    std::string set;
    if (!Exchange(request, 4, false, set)) return refuse(failure);
    periodNs = Le32(reinterpret_cast<const uint8_t*>(set.data()));
    opening = false;
    if (periodNs == 0) {
        // A server that cannot tell its clock: the walks count on the one asked for.
        periodNs = asked;
    } else if (periodNs != asked) {
        const uint64_t hz = 1000000000ull / periodNs;
        PrintMessage("XVC cable: TCK " + std::to_string(hz) + " Hz (" + Server() + " set a period of " +
                         std::to_string(periodNs) + " ns for Frequency " + std::to_string(settings.frequencyHz) +
                         " Hz)\n",
                     0);
    }
    return 0;
}

void XvcCable::Close() {
    if (opened && !failed) {
        Flush();
        if (!failed) link->Finish(std::min(timeoutMs, 2000));
    }
    opened = false;
    opening = false;
    if (link != nullptr) link->Close();
    owed.clear();
    captures.clear();
    bits = 0;
}

int64_t XvcCable::ClocksForUs(int64_t us) const {
    if (us <= 0) return 0;
    const uint32_t period = periodNs != 0 ? periodNs : 1000;
    return (us * 1000 + period - 1) / period;
}

void XvcCable::ClockTms(uint32_t tmsBits, int count, bool tdi) {
    if (!Usable() || count <= 0) return;
    count = std::min(count, 32);
    for (int i = 0; i < count; ++i) AddBit(((tmsBits >> i) & 1u) != 0, tdi);
}

void XvcCable::Idle(int count) {
    if (!Usable()) return;
    for (int i = 0; i < count; ++i) AddBit(false, false);
}

void XvcCable::Shift(int count, const uint8_t* tdi, uint8_t* tdo, bool exitOnLast) {
    if (count <= 0) return;
    if (!Usable()) {
        // A capture that will never come reads as zeros, never as stale data.
        if (tdo != nullptr) std::memset(tdo, 0, static_cast<size_t>(count + 7) / 8);
        return;
    }
    ++stats.scans;
    if (tdo != nullptr) captures.push_back({tdo, static_cast<uint32_t>(count), sentBits + bits});
    for (int i = 0; i < count; ++i) {
        const bool bit = tdi != nullptr && ((tdi[i / 8] >> (i % 8)) & 1u) != 0;
        AddBit(exitOnLast && i == count - 1, bit);
    }
}

void XvcCable::SendVector() {
    if (!Usable() || bits == 0) return;
    const uint32_t bytes = (bits + 7) / 8;
    request.resize(10 + 2 * static_cast<size_t>(bytes));
    uint8_t* out = request.data();
    std::memcpy(out, "shift:", 6);
    for (int i = 0; i < 4; ++i) out[6 + i] = static_cast<uint8_t>(bits >> (8 * i));
    std::memcpy(out + 10, tmsVector.data(), bytes);
    std::memcpy(out + 10 + bytes, tdiVector.data(), bytes);
    std::memset(tmsVector.data(), 0, bytes);
    std::memset(tdiVector.data(), 0, bytes);
    owed.push_back({sentBits, bits});
    sentBits += bits;
    stats.clocks += bits;
    ++stats.vectors;
    bits = 0;
    if (!SendBytes(request.data(), request.size())) return;
    // Answers that have come meanwhile are taken now, so that few pile up.
    ReceiveAnswers(false, Clock::now());
}

bool XvcCable::SendBytes(const uint8_t* data, size_t size) {
    std::string error;
    const ByteLink::Status status = link->Send({data, size}, timeoutMs, error);
    if (status == ByteLink::Status::Done) {
        stats.bytesSent += size;
        return true;
    }
    if (status == ByteLink::Status::Closed)
        Fail(Server() + " closed the connection");
    else if (status == ByteLink::Status::TimedOut)
        Fail(Server() + " took no request for " + std::to_string(timeoutMs) + " ms");
    else
        Fail("sending to " + Server() + " failed (" + error + ")");
    return false;
}

bool XvcCable::ReceiveAnswers(bool wait, ByteLink::Deadline deadline) {
    if (receiveBuffer.size() < 65536) receiveBuffer.resize(65536);
    while (Usable() && !owed.empty()) {
        size_t got = 0;
        std::string error;
        const ByteLink::Status status = link->Receive(receiveBuffer, got, wait ? deadline : Clock::now(), error);
        if (status == ByteLink::Status::Done) {
            stats.bytesReceived += got;
            TakeAnswerBytes(receiveBuffer.data(), got);
            return !failed;
        }
        if (status == ByteLink::Status::TimedOut) {
            if (!wait) return true;
            const uint32_t missing = static_cast<uint32_t>((owed.front().bits + 7) / 8 - answerFill);
            Fail(Server() + " did not answer within " + std::to_string(timeoutMs) + " ms (" +
                 std::to_string(missing) + " bytes of a " + std::to_string(owed.front().bits) +
                 "-bit shift missing)");
        } else if (status == ByteLink::Status::Closed) {
            Fail(Server() + " closed the connection" +
                 (answerFill > 0 ? " in the middle of an answer" : std::string()));
        } else {
            Fail("connection to " + Server() + " lost (" + error + ")");
        }
    }
    return !failed;
}

void XvcCable::TakeAnswerBytes(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        if (owed.empty()) {
            Fail(Server() + " sent " + std::to_string(size - at) + " bytes nobody asked for");
            return;
        }
        const Owed front = owed.front();
        const size_t need = (front.bits + 7) / 8;
        if (answerFill == 0 && size - at >= need) {
            // A whole answer at once: no copy.
            DeliverVector(front, data + at);
            at += need;
        } else {
            if (answer.size() < need) answer.resize(need);
            const size_t take = std::min(need - answerFill, size - at);
            std::memcpy(answer.data() + answerFill, data + at, take);
            answerFill += take;
            at += take;
            if (answerFill < need) return;
            DeliverVector(front, answer.data());
            answerFill = 0;
        }
        owed.pop_front();
    }
}

void XvcCable::DeliverVector(const Owed& vector, const uint8_t* tdo) {
    const uint64_t end = vector.firstBit + vector.bits;
    while (!captures.empty() && captures.front().firstBit < end) {
        Capture& c = captures.front();
        const uint64_t from = std::max(c.firstBit, vector.firstBit);
        const uint64_t to = std::min<uint64_t>(c.firstBit + c.count, end);
        for (uint64_t s = from; s < to; ++s) {
            const uint64_t src = s - vector.firstBit;
            const uint64_t dst = s - c.firstBit;
            const uint8_t mask = static_cast<uint8_t>(1u << (dst % 8));
            if ((tdo[src / 8] >> (src % 8)) & 1u)
                c.dest[dst / 8] |= mask;
            else
                c.dest[dst / 8] &= static_cast<uint8_t>(~mask);
        }
        if (c.firstBit + c.count > end) break;  // its rest comes with the next vector
        captures.pop_front();
    }
}

bool XvcCable::AwaitBits(uint64_t endBit) {
    if (!Usable()) return false;
    if (endBit > sentBits) SendVector();
    auto answered = [this] { return owed.empty() ? sentBits : owed.front().firstBit; };
    if (Usable() && answered() < endBit) ++stats.roundTrips;
    while (Usable() && answered() < endBit) {
        // Each answer has the whole time-out.
        const size_t before = owed.size();
        const ByteLink::Deadline deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Usable() && owed.size() == before) ReceiveAnswers(true, deadline);
    }
    return Usable();
}

int XvcCable::Flush() {
    if (Usable()) AwaitBits(sentBits + bits);
    return failed ? 1 : 0;
}

int XvcCable::DeliverOldest(int count) {
    if (!Usable()) return failed ? 1 : 0;
    if (count <= 0 || captures.empty()) return 0;
    const Capture& last = captures[std::min<size_t>(static_cast<size_t>(count), captures.size()) - 1];
    AwaitBits(last.firstBit + last.count);
    return failed ? 1 : 0;
}

void XvcCable::Release() {
    if (!Usable()) return;
    ClockTms(0xFF, 8, true);  // Test-Logic-Reset
    Flush();
}

void XvcCable::Pause(int ms) {
    Flush();
    while (Usable() && ms > kKeepAliveMs) {
        link->Sleep(kKeepAliveMs);
        ms -= kKeepAliveMs;
        std::string request = "settck:", set;
        for (int i = 0; i < 4; ++i) request += static_cast<char>((periodNs >> (8 * i)) & 0xFF);
        Exchange(request, 4, false, set);
    }
    if (Usable() && ms > 0) link->Sleep(ms);
}

int XvcCable::Persist(std::string& reason) {
    if (link == nullptr || !opened) return 0;
    return link->Persist(reason);
}

bool XvcCable::Exchange(const std::string& text, size_t answerBytes, bool toLineBreak, std::string& reply) {
    reply.clear();
    if (!SendBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size())) return false;
    const std::string command = text.substr(0, text.find(':') + 1);
    const ByteLink::Deadline deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // One byte at a time for a line, so that nothing after the line break is taken.
    uint8_t buffer[64];
    while (reply.size() < answerBytes && (!toLineBreak || reply.empty() || reply.back() != '\n')) {
        size_t got = 0;
        std::string error;
        const size_t want = toLineBreak ? 1 : answerBytes - reply.size();
        const ByteLink::Status status = link->Receive({buffer, want}, got, deadline, error);
        if (status == ByteLink::Status::Done) {
            stats.bytesReceived += got;
            reply.append(reinterpret_cast<const char*>(buffer), got);
            continue;
        }
        if (status == ByteLink::Status::TimedOut)
            Fail(Server() + " did not answer " + command + " within " + std::to_string(timeoutMs) + " ms" +
                 (reply.empty() ? std::string() : " (it sent \"" + Shown(reply) + "\" only)"));
        else if (status == ByteLink::Status::Closed)
            Fail(Server() + " closed the connection" +
                 (reply.empty() ? " before it answered " + command
                                : " after \"" + Shown(reply) + "\", in its answer to " + command));
        else
            Fail("connection to " + Server() + " lost (" + error + ")");
        return false;
    }
    return true;
}

void XvcCable::Fail(const std::string& reason) {
    if (failed) return;
    failed = true;
    failure = reason;
    // Captures that will never come read as zeros, never as stale data.
    for (const Capture& c : captures) std::memset(c.dest, 0, (c.count + 7) / 8);
    captures.clear();
    owed.clear();
    if (opened && !opening) PrintMessage("\nXVC JTAG cable failure: " + reason + " !\n", 0);
}
