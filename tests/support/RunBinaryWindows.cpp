/*
 * Runs a program through Win32 calls: the arguments become one quoted command line, the child
 * writes into two pipes, and both are read to the end before the exit code is fetched. A helper
 * thread drains one pipe while the caller drains the other, so the child cannot stall on a full
 * one. Line ends are converted only after both readers are done.
 */
#include "support/RunBinary.h"

#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

// One argument quoted the way the C runtime of the child splits its command line.
std::string Quote(const std::string& arg) {
    // An empty argument needs the quotes too, or it would vanish from the command line.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string quoted = "\"";
    // Backslashes are held back until the next character is known, because they are special only
    // before a quote.
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Doubles the backslashes and adds one for the quote itself: a\"b becomes "a\\\"b".
        if (c == '"') quoted.append(backslashes * 2 + 1, '\\');
        else quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

// Closes its handle once. Both null and INVALID_HANDLE_VALUE count as empty, since CreateFileA
// reports failure with the latter.
struct Handle {
    HANDLE h = nullptr;
    ~Handle() { Reset(); }
    void Reset() {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = nullptr;
    }
};

// The console program's text with Windows line ends, as the same text with Linux ones.
std::string LinuxLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Drops a carriage return only directly before a newline; one standing alone is kept.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// Returns when ReadFile fails, as it does once the pipe is empty and its last write end is closed,
// or when a read gives no bytes.
void Drain(HANDLE from, std::string* sink) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0) sink->append(buffer, n);
}

}  // namespace

RunResult RunBinary(const std::string& binary, const std::vector<std::string>& args,
                    const std::string& workDir) {
    RunResult result;
    // Resolved before the child changes directory, so a relative path means the caller's one.
    std::string commandLine = Quote(std::filesystem::absolute(binary).string());
    for (const std::string& arg : args) commandLine += " " + Quote(arg);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle outRead, outWrite, errRead, errWrite, input;
    if (!CreatePipe(&outRead.h, &outWrite.h, &inherit, 0) ||
        !CreatePipe(&errRead.h, &errWrite.h, &inherit, 0))
        return result;
    // The pipes were created inheritable at both ends; the child needs only the write ends.
    SetHandleInformation(outRead.h, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead.h, HANDLE_FLAG_INHERIT, 0);
    input.h = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.h;
    startup.hStdOutput = outWrite.h;
    startup.hStdError = errWrite.h;
    PROCESS_INFORMATION process{};
    std::fflush(nullptr);
    // CreateProcessA takes the command line through a non-const pointer, hence the terminated
    // copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    // Under Wine a start now and then fails while the machine is busy, before the program runs
    // at all; such a start is tried again. A program that is not there fails at once.
    bool started = false;
    // At most five starts, with 200 ms before each repeat.
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) Sleep(200);
        started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                 nullptr, workDir.c_str(), &startup, &process);
        // Fetched at once, before another system call can replace the error code.
        const DWORD error = started ? 0 : GetLastError();
        if (!started) result.err += "CreateProcess failed with error " + std::to_string(error) + "\n";
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) break;
    }
    // The collected messages stay in `err`, so the caller can see why nothing ran.
    if (!started) {
        result.status = result.nativeStatus = 127;
        return result;
    }
    // Messages from starts that failed before a good one go to the test's own error stream, as
    // `err` is to hold only what the child wrote.
    if (!result.err.empty()) std::fprintf(stderr, "RunBinary: %s", result.err.c_str());
    result.err.clear();
    CloseHandle(process.hThread);
    // The parent's write ends must go before the draining starts, or the reads would wait for ever
    // after the child exits.
    outWrite.Reset();
    errWrite.Reset();
    // Each thread appends to its own string, so no lock is needed; the join comes before `err` is
    // used again.
    std::thread errReader(Drain, errRead.h, &result.err);
    Drain(outRead.h, &result.out);
    errReader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    result.out = LinuxLineEnds(result.out);
    result.err = LinuxLineEnds(result.err);
    // Keeps the bits that `status` loses: 0xC0000005 stays whole here as a negative number, while
    // `status` becomes 5.
    result.nativeStatus = static_cast<int>(code);
    // A POSIX shell sees the low byte: exit(-1) is 255 there.
    result.status = static_cast<int>(code & 0xFF);
    return result;
}

std::string MakeScratchDir(const std::string& name) {
    std::string base = ::testing::TempDir();
    if (base.empty() || (base.back() != '/' && base.back() != '\\')) base += '/';
    for (char c : name) base += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
    // The counter separates calls within one process, and the process id separates processes
    // running side by side.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string path = base + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(serial++);
        if (CreateDirectoryA(path.c_str(), nullptr)) return path;
        // Only a name already taken is worth another try with the next number; other errors end in
        // the exception.
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error("cannot make a scratch directory below " + base);
}
