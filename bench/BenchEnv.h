#pragma once
// Where the benchmark finds the project and keeps its scratch files.
#include <string>
#include <utility>
#include <vector>

// The project's source folder and built programs (set by CMake; "" when absent).
std::string SourceDir();
std::string ToolBinary();
std::string SimBinary();
std::string GangBinary();

// A fresh directory below $TMPDIR (or /tmp), removed with its contents when the object goes.
class BenchDir {
public:
    explicit BenchDir(const std::string& name);
    ~BenchDir();
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;
    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }

private:
    std::string path;
};

bool FileExists(const std::string& path);
bool WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);

// Writes a copy of the demo board's FCD file into `dir` whose BSDL path is absolute and whose
// simulated flash image (and nothing else of the board) lives in `dir`. Returns its path, or ""
// when the demo board is not in this tree.
// `source` is the FCD file to copy; "" means the project's examples/demo.fcd. `logPath`, when
// not empty, names the board's log file.
std::string MakeDemoFcd(const BenchDir& dir, const std::string& source = "",
                        const std::string& logPath = "");

// A test image of `bytes` bytes with varied content (no long runs of 0xFF).
std::string MakeImage(size_t bytes);

// The same image with every other 16-bit word 0xFFFF: half of it needs no programming.
std::string MakeHalfBlankImage(size_t bytes);

// `text` (an FCD file) with `keys` put right after the heading of `section`, which is added at
// the end when missing; the first key of a name wins, so these override the file's own.
using FcdKeys = std::vector<std::pair<std::string, std::string>>;
std::string WithKeys(std::string text, const std::string& section, const FcdKeys& keys);
