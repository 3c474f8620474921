#include "BenchEnv.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef BSRFLASH_SIM_BINARY
#define BSRFLASH_SIM_BINARY ""
#endif

std::string SourceDir() { return BSRFLASH_SOURCE_DIR; }
std::string ToolBinary() { return BSRFLASH_BINARY; }
std::string SimBinary() { return BSRFLASH_SIM_BINARY; }
std::string GangBinary() { return BSRFLASH_GANG_BINARY; }

BenchDir::BenchDir(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/bsrflash-bench-" +
                          name + "-XXXXXX";
    // mkdtemp fills in the X characters in place, so the pattern then holds the real name. On
    // failure the path stays empty, which the destructor and MakeDemoFcd both test.
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
}

BenchDir::~BenchDir() {
    if (path.empty()) return;
    std::error_code ignored;
    // Passing an error code keeps file system errors from being thrown out of the destructor.
    std::filesystem::remove_all(path, ignored);
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

bool WriteFile(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    return static_cast<bool>(file);
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

namespace {
// Carriage returns count as blanks, so lines from a CRLF file compare like others.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

std::string MakeDemoFcd(const BenchDir& dir, const std::string& source, const std::string& logPath) {
    const std::string demo = source.empty() ? SourceDir() + "/examples/demo.fcd" : source;
    if (dir.Path().empty() || !FileExists(demo)) return "";
    std::istringstream in(ReadFile(demo));
    std::ostringstream out;
    std::string line, section;
    bool simulatorSeen = false;
    // The first key of a section wins, so a key put right after the heading overrides the file's.
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        if (!t.empty() && t[0] == '[' && t.back() == ']') {
            section = Lower(Trim(t.substr(1, t.size() - 2)));
            out << t << "\n";
            if (section == "simulator") {
                simulatorSeen = true;
                out << "Image=" << dir.File("sim-flash.bin") << "\n";
                if (!logPath.empty()) out << "Log=" << logPath << "\n";
            }
            continue;
        }
        if (section == "chain") {
            const size_t eq = t.find('=');
            if (eq != std::string::npos && Lower(Trim(t.substr(0, eq))) == "device") {
                std::string value = Trim(t.substr(eq + 1));
                // A relative BSDL path is written from the FCD file's folder (the examples) or,
                // in older copies, from the project folder.
                if (!value.empty() && value[0] != '/') {
                    const std::string beside = std::filesystem::path(demo).parent_path().string() + "/" + value;
                    value = FileExists(beside) ? beside : SourceDir() + "/" + value;
                }
                out << "Device=" << value << "\n";
                continue;
            }
        }
        if (section == "simulator") {
            const size_t eq = t.find('=');
            if (eq != std::string::npos && Lower(Trim(t.substr(0, eq))) == "log") continue;
        }
        out << line << "\n";
    }
    if (!simulatorSeen) {
        out << "[Simulator]\nImage=" << dir.File("sim-flash.bin") << "\n";
        if (!logPath.empty()) out << "Log=" << logPath << "\n";
    }
    const std::string path = dir.File("demo.fcd");
    return WriteFile(path, out.str()) ? path : "";
}

std::string MakeImage(size_t bytes) {
    std::string image(bytes, '\0');
    uint32_t x = 0x12345678u;
    for (size_t i = 0; i < bytes; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        image[i] = static_cast<char>(x >> 24);
    }
    return image;
}

std::string MakeHalfBlankImage(size_t bytes) {
    std::string image = MakeImage(bytes);
    // Sets bytes 0 and 1 of every four; in 10 bytes these are 0, 1, 4, 5, 8 and 9. A last byte
    // without a partner stays as it is.
    for (size_t i = 0; i + 1 < image.size(); i += 4) image[i] = image[i + 1] = '\xFF';
    return image;
}

std::string WithKeys(std::string text, const std::string& section, const FcdKeys& keys) {
    std::string lines;
    for (const auto& [key, value] : keys) lines += key + "=" + value + "\n";
    // The heading must match exactly, case and line end included; otherwise the section is added
    // at the end. With A=2 for section S, the lines [S], A=1 become [S], A=2, A=1.
    const std::string heading = "[" + section + "]\n";
    const size_t at = text.find(heading);
    if (at == std::string::npos) return text + heading + lines;
    return text.insert(at + heading.size(), lines);
}
