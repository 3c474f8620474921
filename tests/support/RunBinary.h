#pragma once
// Runs a built program (bsrflash, bsrflash-sim or any other) with arguments in a scratch
// directory, without a shell, and collects what it printed and its exit status.
#include <string>
#include <vector>

struct RunResult {
    int status = -1;  // as a POSIX shell sees it: 0..255, 128 + signal when killed
    int nativeStatus = -1;  // as the system gives it (Windows: the whole exit code, so -1 is -1)
    std::string out;  // everything written on standard output (Windows line ends made "\n")
    std::string err;  // everything written on standard error
};

// Runs `binary` with `args` (not including the program name) in `workDir`. Standard input is
// /dev/null, and the child has no controlling terminal (so a beep makes no sound). A program that
// cannot be started gives status 127.
RunResult RunBinary(const std::string& binary, const std::vector<std::string>& args,
                    const std::string& workDir);

// Runs the built bsrflash.
RunResult RunBsrflash(const std::vector<std::string>& args, const std::string& workDir);

// A fresh directory of its own below the test temporary directory, removed with its contents
// when the object goes. `name` makes the path recognisable; uniqueness comes from mkdtemp.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string File(const std::string& name) const;

private:
    std::string path_;
};

// Makes a unique directory (kept after the test) and returns its path.
std::string MakeScratchDir(const std::string& name);

// Writes `content` to `path` (binary, replacing it); returns false when it could not.
bool WriteTextFile(const std::string& path, const std::string& content);
// The whole file, or the empty text when it cannot be read.
std::string ReadTextFile(const std::string& path);
