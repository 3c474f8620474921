/*
 * Passes port accesses on to an inner back end while noting them in a vector, and handles the text
 * form of such notes. FormatPortTrace turns the vector into one line per access; PackTrace,
 * UnpackTrace and FirstTraceDifference then work on that text alone. Sync and Failed are forwarded
 * without a note. The callback gets the vector only on destruction, so whoever relies on it has to
 * let the object go first.
 */
#include "support/PortTrace.h"

#include <cstdio>
#include <sstream>
#include <unordered_map>
#include <utility>

TracingPortIo::TracingPortIo(std::unique_ptr<PortIo> innerIo,
                             std::function<void(const std::vector<TracedAccess>&)> onDone)
    : inner(std::move(innerIo)), done(std::move(onDone)) {}

// Closes the inner port directly instead of through Close(), so this last close adds no "C" line.
// The callback runs in the body, while the trace still exists.
TracingPortIo::~TracingPortIo() {
    inner->Close();
    if (done) done(trace);
}

int TracingPortIo::Open(std::string& reason) {
    // Noted before the call, so an attempt that fails appears in the trace too.
    trace.push_back({TracedAccess::Kind::Open});
    return inner->Open(reason);
}

void TracingPortIo::Close() {
    trace.push_back({TracedAccess::Kind::Close});
    inner->Close();
}

void TracingPortIo::Write(uint16_t address, uint8_t value) {
    trace.push_back({TracedAccess::Kind::Write, address, value});
    inner->Write(address, value);
}

uint8_t TracingPortIo::Read(uint16_t address) {
    // The read has to come first here, because its result is part of the note.
    const uint8_t value = inner->Read(address);
    trace.push_back({TracedAccess::Kind::Read, address, value});
    return value;
}

void TracingPortIo::ReadLater(uint16_t address, uint8_t* target) {
    // Going through Read() notes a queued read as an ordinary "R" and fills the target before
    // returning. With a null target the read is still made and noted.
    const uint8_t value = Read(address);
    if (target != nullptr) *target = value;
}

void TracingPortIo::Pause(int ms) {
    trace.push_back({TracedAccess::Kind::Pause, 0, ms});
    inner->Pause(ms);
}

std::string FormatPortTrace(const std::vector<TracedAccess>& trace) {
    std::string text;
    char line[32];
    for (const TracedAccess& a : trace) {
        switch (a.kind) {
            case TracedAccess::Kind::Write:
            case TracedAccess::Kind::Read:
                // The enumerators are letters, so the cast yields the first column. "%02X" pads
                // the value: 5 becomes "05".
                std::snprintf(line, sizeof line, "%c %X %02X\n", static_cast<char>(a.kind),
                              static_cast<unsigned>(a.address), static_cast<unsigned>(a.value));
                break;
            case TracedAccess::Kind::Pause:
                std::snprintf(line, sizeof line, "P %d\n", a.value);
                break;
            default:
                std::snprintf(line, sizeof line, "%c\n", static_cast<char>(a.kind));
                break;
        }
        text += line;
    }
    return text;
}

namespace {
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline gives no extra empty line, so "a\n" and "a" both yield one line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
}  // namespace

// Greedy packing: at each position the longest earlier match found wins, else the line is copied.
// The lines A B A B A B A B pack to A, B and "* 2 6": at position 2 the pair A B is known from
// position 0, and six lines match from there.
std::string PackTrace(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    // Each distinct line becomes a number; the search for earlier runs goes by the number.
    std::unordered_map<std::string, int> ids;
    std::vector<int> seq;
    // The size is taken before the insertion, so new lines are numbered 0, 1, 2 and so on; a line
    // seen before keeps its number.
    for (const std::string& line : lines)
        seq.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);
    // Earlier positions of every pair of consecutive lines, newest last.
    std::unordered_map<uint64_t, std::vector<size_t>> starts;
    // Puts two line numbers into one 64-bit key: 1 followed by 2 gives 0x100000002. It reads seq[i
    // + 1], so callers check that bound first.
    auto key = [&seq](size_t i) {
        return (static_cast<uint64_t>(seq[i]) << 32) | static_cast<uint32_t>(seq[i + 1]);
    };
    constexpr size_t kMinRun = 4;
    // Only the newest 256 positions of a pair are tried, which bounds the work for pairs that
    // recur very often.
    constexpr size_t kCandidates = 256;
    std::string packed;
    size_t i = 0;
    // Moves i forward itself and indexes the positions it passes. A position is thus indexed only
    // once it lies behind i, so the distance written for a run is at least 1. The last line starts
    // no pair and is left out.
    auto note = [&](size_t upTo) {
        for (; i < upTo; ++i)
            if (i + 1 < seq.size()) starts[key(i)].push_back(i);
    };
    while (i < seq.size()) {
        size_t bestLength = 0;
        size_t bestStart = 0;
        if (i + 1 < seq.size()) {
            auto found = starts.find(key(i));
            if (found != starts.end()) {
                const std::vector<size_t>& from = found->second;
                const size_t first = from.size() > kCandidates ? from.size() - kCandidates : 0;
                // Goes from the newest position to the oldest; as only a strictly longer match
                // replaces the best, a tie keeps the nearest one.
                for (size_t c = from.size(); c-- > first;) {
                    const size_t j = from[c];
                    size_t length = 0;
                    while (i + length < seq.size() && seq[j + length] == seq[i + length]) ++length;
                    if (length > bestLength) {
                        bestLength = length;
                        bestStart = j;
                    }
                }
            }
        }
        if (bestLength >= kMinRun) {
            packed += "* " + std::to_string(i - bestStart) + " " + std::to_string(bestLength) + "\n";
            // Lines covered by a run are indexed as well, so later runs can start inside it.
            note(i + bestLength);
        } else {
            // Plain lines carry no mark, so unpacking relies on trace lines not starting with "* "
            // or '#'. Those from FormatPortTrace start with the letter of their kind.
            packed += lines[i] + "\n";
            note(i + 1);
        }
    }
    return packed;
}

std::string UnpackTrace(const std::string& packed) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(packed)) {
        // Skipped before anything is stored, so a comment does not shift the distances.
        if (!line.empty() && line[0] == '#') continue;
        if (line.rfind("* ", 0) != 0) {
            lines.push_back(line);
            continue;
        }
        std::istringstream in(line.substr(2));
        size_t back = 0;
        size_t count = 0;
        // A distance of zero or one reaching before the first line has no source to copy from.
        if (!(in >> back >> count) || back == 0 || back > lines.size()) return "";
        const size_t from = lines.size() - back;
        // One line at a time, because the source may be lines this loop has just added: after A
        // and B, "* 2 6" reads indexes 0 to 5, of which 2 to 5 are its own output.
        for (size_t k = 0; k < count; ++k) lines.push_back(lines[from + k]);
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string FirstTraceDifference(const std::string& expected, const std::string& actual) {
    if (expected == actual) return "";
    const std::vector<std::string> want = Lines(expected);
    const std::vector<std::string> got = Lines(actual);
    size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
    std::ostringstream out;
    out << "traces differ at line " << at + 1 << " (expected " << want.size() << " lines, got "
        << got.size() << ")\n";
    // Shows up to three lines before the difference and three after it. The test keeps the
    // unsigned subtraction from wrapping when the difference is near the start.
    const size_t from = at >= 3 ? at - 3 : 0;
    for (size_t i = from; i < at + 4; ++i) {
        out << "  " << i + 1 << ": expected " << (i < want.size() ? want[i] : "(end)")
            << ", got " << (i < got.size() ? got[i] : "(end)") << "\n";
    }
    return out.str();
}
