/*
 * Watches a run's console output and turns it into a JSON record. Begin starts the clock and puts
 * the object in place as the console's sink; from then on text passes through the one-argument
 * Write, which forwards it and cuts it into lines. Line reads a bracketed title as the start of a
 * phase and keeps the other telling lines as possible error text. At the end the three-argument
 * Write has Json combine these with runOptions and the programmer's chain, and replaces the report
 * file. The destructor hands the console back to the former sink.
 */
#include "app/RunReport.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

#include "app/PrintBanner.h"
#include "app/RunOptions.h"
#include "base/Console.h"
#include "base/Sha256.h"
#include "platform/Files.h"
#include "setup/FlashProgrammer.h"

namespace {

std::string Quote(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Compared as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be negative,
        // pass the < 0x20 test and be escaped wrongly.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;  // UTF-8 passes as it is; other bytes too (paths are bytes)
        }
    }
    return out + "\"";
}

// The quotes are part of the result, because JSON has no hexadecimal numbers.
std::string Hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "\"0x%08X\"", value);
    return text;
}

// The SHA-256 of a regular file's bytes, or null (missing, not regular, unreadable). A FIFO or
// device is never opened: reading it could wait for ever or never end.
std::string FileDigest(const std::string& path) {
    // The bare word null, not a quoted string, so that it lands in the JSON as a null value.
    if (path.empty() || KindOfPath(path) != PathKind::Regular) return "null";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "null";
    Sha256 sha;
    std::vector<char> chunk(1 << 16);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read usually comes up short and sets the stream's fail state, yet its bytes
        // count: a file of 70000 bytes arrives as 65536 and then 4464.
        const auto got = in.gcount();
        if (got > 0) sha.Update({reinterpret_cast<const uint8_t*>(chunk.data()), static_cast<size_t>(got)});
    }
    // Reaching the end sets eof and fail but not bad, so this catches real read errors, and no
    // digest of half a file is reported.
    if (in.bad()) return "null";
    return Quote(sha.FinalHex());
}

std::string FileEntry(const std::string& path, std::string_view role) {
    return "{\"path\": " + Quote(path) + ", \"role\": " + Quote(role) + ", \"sha256\": " + FileDigest(path) + "}";
}

std::string CommandName(char letter) {
    switch (letter) {
        case 'R': case 'r': return "R";
        case 'W': case 'w': return "W";
        case 'E': case 'e': return "E";
        case 'V': case 'v': return "V";
        case 'T': case 't': return "T";
        case 'A': case 'a': return "A";
        case 'I': case 'i': return "I";
        default: return std::string(1, letter);
    }
}

// Bytes as hexadecimal digit pairs, in order.
std::string HexBytes(std::string_view bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // Unsigned, so that the shift cannot give a negative index: byte 0xA5 becomes "A5".
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

std::string Number(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

// The printable part of a console line: what follows the last carriage return, without
// control characters (the progress display's backspaces, the beep).
std::string Clean(std::string_view line) {
    const size_t cr = line.rfind('\r');
    if (cr != std::string_view::npos) line.remove_prefix(cr + 1);
    std::string out;
    // A backspace is dropped without removing the character before it, so "1%", two backspaces and
    // "2%" come out as "1%2%", which IsProgressLine still recognises.
    for (const char c : line)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    size_t first = 0;
    while (first < out.size() && (out[first] == ' ' || out[first] == '\t')) ++first;
    return out.substr(first);
}

// A line of the percentage display ("  3%" runs) or of the terminal's progress line.
bool IsProgressLine(std::string_view line) {
    // The opening word alone is not enough: a message that begins with "Read " but lacks " of " or
    // "elapsed" is kept as an ordinary line.
    if (line.starts_with("Read ") || line.starts_with("Write ") || line.starts_with("Verify ") ||
        line.starts_with("Blank ") || line.starts_with("Erase block "))
        return line.find(" of ") != std::string_view::npos && line.find("elapsed") != std::string_view::npos;
    for (const char c : line)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '%' || c == ' ')) return false;
    // A line of digits alone is not progress; it needs at least one percent sign.
    return line.find('%') != std::string_view::npos;
}

}  // namespace

// The console must not keep a pointer to an object that is gone. RunMain declares the report
// before the programmer, so the programmer is torn down while this sink is still in place.
RunReport::~RunReport() {
    if (installed) SetConsoleSink(previous);
}

void RunReport::Begin(std::string reportPath) {
    path = std::move(reportPath);
    // Durations use the steady clock, which a change of the system time does not disturb; the wall
    // clock serves only for the start stamp.
    started = std::chrono::steady_clock::now();
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    startedUtc = text;
    // Installed once only: a second Begin could otherwise receive this object as its own previous
    // sink, and Write would then call itself without end.
    if (!installed) {
        previous = SetConsoleSink(this);
        installed = true;
    }
}

void RunReport::SetSerial(uint64_t value, std::string bytes, int64_t address) {
    haveSerial = true;
    serialValue = value;
    serialText = std::move(bytes);
    serialAddress = address;
}

double RunReport::NowMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

// Text may arrive in pieces of any size, so `partial` carries an unfinished line from one call to
// the next, and a line is judged only when its line end arrives.
void RunReport::Write(std::string_view text) {
    // The text goes on first, unchanged: the report only watches.
    if (previous != nullptr) {
        previous->Write(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    for (const char c : text) {
        if (c == '\n') {
            Line(partial);
            partial.clear();
        } else if (partial.size() < 4096) {
            // Beyond 4096 characters the rest of a line is dropped from the record, though already
            // shown on the console, so endless output without a line end cannot fill memory.
            partial += c;
        }
    }
}

void RunReport::Flush() {
    if (previous != nullptr)
        previous->Flush();
    else
        std::fflush(stdout);
}

void RunReport::Line(std::string_view raw) {
    const std::string line = Clean(raw);
    // A title is one pair of brackets around the whole line: "[Serial]" starts a phase, while "[]"
    // and "[a] [b]" do not.
    if (line.size() >= 3 && line.front() == '[' && line.back() == ']' &&
        line.find(']') == line.size() - 1) {
        const double now = NowMs();
        // An end of -1 marks the phase still running. It closes at the very moment the next one
        // starts, so no time falls between phases.
        if (!phases.empty() && phases.back().endMs < 0) phases.back().endMs = now;
        phases.push_back({line.substr(1, line.size() - 2), now, -1});
        // Only the latest phase's lines can explain a failure, so those of the phase before are
        // forgotten here.
        failures.clear();
        linesLeftOut = 0;
        return;
    }
    // The lines of the phase that say what happened, without the progress display's figures.
    if (line.empty() || IsProgressLine(line) || line == "*** STOP ***" || line == ">>> SUCCESS <<<") return;
    // The first kPhaseLines lines are kept and later ones only counted; Json reports that count
    // after the text.
    if (failures.size() < kPhaseLines) {
        failures.push_back(line);
    } else {
        ++linesLeftOut;
    }
}

std::string RunReport::Json(const FlashProgrammer* programmer, int exitCode, bool interrupted) const {
    // Taken once, so that the phase still open and the total duration end at the same instant.
    const double end = NowMs();
    const bool success = exitCode == 0 && !interrupted;
    const char* result = interrupted ? "interrupted" : (success ? "success" : "failure");
    std::string j = "{\n";
    j += "  \"schema\": \"bsrflash-report/1\",\n";
    j += "  \"tool\": {\"name\": \"bsrflash\", \"version\": " + Quote(kVersionText) + "},\n";
    j += "  \"started\": " + Quote(startedUtc) + ",\n";
    j += "  \"command\": " + Quote(CommandName(runOptions.command)) + ",\n";
    j += std::string("  \"verify\": ") + (runOptions.verify ? "true" : "false") + ",\n";
    j += "  \"fcd\": " + FileEntry(runOptions.fcdPath, "settings") + ",\n";
    const char letter = static_cast<char>(runOptions.command | 0x20);
    if (letter == 'w' || letter == 'v' || letter == 'a')
        j += "  \"data\": " + FileEntry(runOptions.dataPath, "input") + ",\n";
    else if (letter == 'r' && success)
        j += "  \"data\": " + FileEntry(runOptions.dataPath, "output") + ",\n";
    else
        j += "  \"data\": null,\n";
    const bool haveDevice = programmer != nullptr && programmer->chain.deviceCount > 0;
    if (haveDevice) {
        const auto& device = programmer->chain.device;
        j += "  \"device\": {\"name\": " + Quote(device.entityName) + ", \"package\": " +
             Quote(device.packageName) + ", \"idcode\": " + Hex32(device.idCode) +
             ", \"position\": " + std::to_string(programmer->chain.position) + "},\n";
        j += "  \"chain\": [";
        bool first = true;
        for (const auto& member : programmer->chain.members) {
            j += first ? "\n" : ",\n";
            first = false;
            j += "    {\"key\": " + Quote(member.key) + ", \"value\": " + Quote(member.value) +
                 ", \"target\": " + (member.target ? "true" : "false") +
                 ", \"ir_length\": " + std::to_string(member.irLength) + ", \"idcode\": " +
                 (member.idKnown ? Hex32(member.idCode) : std::string("null")) + "}";
        }
        // `first` is still true when there were no members, which keeps an empty list on one line.
        j += first ? "],\n" : "\n  ],\n";
    } else {
        j += "  \"device\": null,\n  \"chain\": [],\n";
    }
    const bool ranged = letter == 'r' || letter == 'w' || letter == 'e' || letter == 'v' || letter == 'a';
    // The length is still -1 when the run ended before the command settled its range, so no range
    // is given.
    if (ranged && runOptions.length >= 0)
        j += "  \"range\": {\"start\": " + std::to_string(runOptions.start) +
             ", \"length\": " + std::to_string(runOptions.length) + "},\n";
    else
        j += "  \"range\": null,\n";
    if (haveSerial)
        j += "  \"serial\": {\"value\": " + std::to_string(serialValue) + ", \"bytes\": " +
             Quote(HexBytes(serialText)) + ", \"address\": " + std::to_string(serialAddress) + "},\n";
    else
        j += "  \"serial\": null,\n";
    j += "  \"phases\": [";
    for (size_t i = 0; i < phases.size(); ++i) {
        const Phase& phase = phases[i];
        const bool last = i + 1 == phases.size();
        const double phaseEnd = phase.endMs >= 0 ? phase.endMs : end;
        // A phase that was followed by another counts as ok; only the last one takes the outcome
        // of the run.
        const char* phaseResult = !last || success ? "ok" : (interrupted ? "interrupted" : "failed");
        j += i == 0 ? "\n" : ",\n";
        j += "    {\"name\": " + Quote(phase.name) + ", \"start_ms\": " + Number(phase.startMs) +
             ", \"duration_ms\": " + Number(phaseEnd - phase.startMs) + ", \"result\": " +
             Quote(phaseResult) + "}";
    }
    j += phases.empty() ? "],\n" : "\n  ],\n";
    j += "  \"duration_ms\": " + Number(end) + ",\n";
    j += "  \"result\": " + Quote(result) + ",\n";
    j += "  \"exit_code\": " + std::to_string(exitCode) + ",\n";
    if (success) {
        j += "  \"error\": null\n";
    } else {
        // What the failing phase printed, or the stop.
        std::string text;
        for (const std::string& line : failures) text += (text.empty() ? "" : "\n") + line;
        if (linesLeftOut > 0) text += "\n... and " + std::to_string(linesLeftOut) + " more lines";
        // The stop message normally comes from the console, but it is missing from the text when
        // the phase had already filled its kPhaseLines lines.
        if (interrupted && text.find("Interrupted !") == std::string::npos)
            text += (text.empty() ? "" : "\n") + std::string("Interrupted !");
        j += "  \"error\": " + (text.empty() ? std::string("null") : Quote(text)) + "\n";
    }
    j += "}\n";
    return j;
}

// Returns 0 when the report is in place or none is active, and 1 after the message; RunMain then
// fails a run that had succeeded.
int RunReport::Write(const FlashProgrammer* programmer, int exitCode, bool interrupted) {
    if (!Active()) return 0;
    if (ReplaceFileWithBytes(path.c_str(), Json(programmer, exitCode, interrupted)) == 0) return 0;
    // The path is examined only after the replacement failed, to choose the wording of the
    // message.
    const PathKind kind = KindOfPath(path);
    const char* why = kind == PathKind::Directory ? ": it is a folder"
                      : kind == PathKind::Missing ? ": its folder is missing or takes no new file"
                                                  : ": it cannot be replaced";
    PrintMessage("Cannot write the report file " + path + why + " !\n", 0);
    return 1;
}
