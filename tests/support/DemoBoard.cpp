/*
 * Prepares a scratch board by editing the text of an example FCD file, runs the tool on it and
 * reads back the image and log. The edited text lives in fcdText and the file on disk is rewritten
 * from it at each change, so anything else written to that file is lost at the next Set or Remove.
 * Run deletes the old log first, which ties Faults and LogWritten to the latest run, while the
 * flash image stays in place from one run to the next.
 */
#include "support/DemoBoard.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 0x7F can be.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Counting the carriage return as blank lets lines of a CRLF text match like the others. A line of
// blanks alone gives an empty string, so callers check for that before they look at front().
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string ExamplesDir() { return std::string(BSRFLASH_SOURCE_DIR) + "/examples"; }

}  // namespace

// One pass over the lines, with sectionEnd telling the outcome: -1 means the section was not met,
// -2 that a line was replaced, and any other value is the index where the new entry goes.
std::string SetIniValue(const std::string& text, const std::string& section,
                        const std::string& key, const std::string& value) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::string wantedSection = Lower(section);
    const std::string wantedKey = Lower(key);
    const std::string entry = key + "=" + value;
    bool inSection = false;
    int sectionEnd = -1;  // index after the last line of the section
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        if (!line.empty() && line.front() == '[') {
            const size_t close = line.find(']');
            inSection = close != std::string::npos && Lower(Trim(line.substr(1, close - 1))) ==
                                                          wantedSection;
            // The heading itself counts as the last line so far, so an empty section gets its
            // entry right below it. A later section of the same name moves the index on.
            if (inSection) sectionEnd = static_cast<int>(i) + 1;
            continue;
        }
        if (!inSection) continue;
        // Blank and comment lines do not move the index. With [Flash] at 0, A=1 at 1 and a blank
        // line at 2, a new key goes in at 2, above the blank.
        if (!line.empty() && line.front() != ';') sectionEnd = static_cast<int>(i) + 1;
        const size_t equals = line.find('=');
        if (equals != std::string::npos && Lower(Trim(line.substr(0, equals))) == wantedKey) {
            lines[i] = entry;
            sectionEnd = -2;
            break;
        }
    }
    if (sectionEnd == -1) {
        lines.push_back("[" + section + "]");
        lines.push_back(entry);
    } else if (sectionEnd >= 0) {
        lines.insert(lines.begin() + sectionEnd, entry);
    }
    std::string result;
    for (const std::string& line : lines) result += line + "\n";
    return result;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Unsigned arithmetic wraps modulo 2^32, so the same seed gives the same bytes on every run. Seed
// 0 starts from state 1; the first step gives 0x41C67EA6, and its bits 16 to 23 make the first
// byte 0xC6.
std::vector<uint8_t> PatternBytes(size_t count, unsigned seed) {
    std::vector<uint8_t> bytes(count);
    unsigned state = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

std::string From(const std::string& output, const std::string& marker) {
    const size_t at = output.find(marker);
    return at == std::string::npos ? std::string() : output.substr(at);
}

bool DemoBoard::Available() {
    return std::filesystem::exists(ExamplesDir() + "/demo.fcd") &&
           std::filesystem::exists(ExamplesDir() + "/demo.bsd");
}

DemoBoard::DemoBoard(const std::string& name, const std::string& example, const std::string& bsdl)
    : dir(name) {
    fcdText = ReadTextFile(ExamplesDir() + "/" + example);
    // The BSDL path of the example is relative to the project; the runs happen elsewhere.
    fcdText = SetIniValue(fcdText, "Chain", "Device", ExamplesDir() + "/" + bsdl);
    fcdText = SetIniValue(fcdText, "Simulator", "Image", Image());
    fcdText = SetIniValue(fcdText, "Simulator", "Log", Log());
    WriteTextFile(Fcd(), fcdText);
}

void DemoBoard::Set(const std::string& section, const std::string& key,
                    const std::string& value) {
    fcdText = SetIniValue(fcdText, section, key, value);
    WriteTextFile(Fcd(), fcdText);
}

// Section headings are kept even when the last key below them goes, so a later Set still finds its
// section.
void DemoBoard::Remove(const std::string& section, const std::string& key) {
    std::istringstream in(fcdText);
    std::string kept;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        const std::string trimmed = Trim(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            const size_t close = trimmed.find(']');
            inSection = close != std::string::npos && Lower(Trim(trimmed.substr(1, close - 1))) == Lower(section);
        } else if (inSection) {
            const size_t equals = trimmed.find('=');
            if (equals != std::string::npos && Lower(Trim(trimmed.substr(0, equals))) == Lower(key)) continue;
        }
        kept += line + "\n";
    }
    fcdText = kept;
    WriteTextFile(Fcd(), fcdText);
}

RunResult DemoBoard::Run(std::vector<std::string> args) {
    std::filesystem::remove(Log());
    args.push_back("-c");
    args.push_back(Fcd());
    return RunBsrflash(args, dir.path());
}

std::string FaultsOfLog(const std::string& log) {
    std::istringstream in(log);
    std::string faults;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("fault at", 0) == 0) faults += line + "\n";
        // The comma and space belong to the search text: without them a summary with 10 faults
        // would match as 0 faults and be dropped.
        if (line.rfind("summary:", 0) == 0 && line.find(", 0 faults") == std::string::npos)
            faults += line + "\n";
    }
    return faults;
}

std::string DemoBoard::Faults() const { return FaultsOfLog(ReadTextFile(Log())); }

bool DemoBoard::LogWritten() const {
    return ReadTextFile(Log()).find("summary:") != std::string::npos;
}

std::vector<std::string> DemoBoard::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted to let tests compare them
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}
