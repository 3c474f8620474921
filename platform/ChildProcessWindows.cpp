#include <windows.h>

#include <string>

#include "platform/ChildProcess.h"

namespace {
// One argument as the C runtime's command-line parser reads it back.
std::string QuoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string out = "\"";
    size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') out.append(backslashes * 2 + 1, '\\');
        else out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

std::string SystemText(DWORD code) {
    char buffer[512];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer, sizeof buffer, nullptr);
    std::string text(buffer, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
    return text.empty() ? "error " + std::to_string(code) : text;
}
}  // namespace

ChildProcess::~ChildProcess() { Reset(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : process(other.process), thread(other.thread), processId(other.processId), ended(other.ended),
      exitStatus(other.exitStatus) {
    other.process = nullptr;
    other.thread = nullptr;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Reset();
        process = other.process;
        thread = other.thread;
        processId = other.processId;
        ended = other.ended;
        exitStatus = other.exitStatus;
        other.process = nullptr;
        other.thread = nullptr;
    }
    return *this;
}

void ChildProcess::Reset() {
    if (process != nullptr) {
        if (!ended) {
            GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, processId);
            WaitForSingleObject(process, INFINITE);
        }
        CloseHandle(process);
    }
    if (thread != nullptr) CloseHandle(thread);
    process = nullptr;
    thread = nullptr;
    ended = false;
    exitStatus = -1;
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& logPath, std::string& error) {
    Reset();
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE log = CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) {
        error = logPath + ": " + SystemText(GetLastError());
        return false;
    }
    HANDLE null = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                              nullptr);
    std::string commandLine = QuoteArgument(program);
    for (const std::string& argument : args) commandLine += " " + QuoteArgument(argument);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null;
    startup.hStdOutput = log;
    startup.hStdError = log;
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &info);
    const DWORD failure = GetLastError();
    CloseHandle(log);
    if (null != INVALID_HANDLE_VALUE) CloseHandle(null);
    if (!started) {
        error = program + ": " + SystemText(failure);
        return false;
    }
    process = info.hProcess;
    thread = info.hThread;
    processId = info.dwProcessId;
    return true;
}

bool ChildProcess::Running() const { return process != nullptr && !ended; }

bool ChildProcess::Ended(int& status) {
    if (ended) {
        status = exitStatus;
        return true;
    }
    if (process == nullptr) return false;
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    exitStatus = static_cast<int>(code & 0xFF);
    ended = true;
    status = exitStatus;
    return true;
}

void ChildProcess::Interrupt() {
    if (Running()) GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, processId);
}

std::string ProgramFolder() {
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return "";
    std::string whole(path, length);
    const size_t slash = whole.find_last_of("\\/");
    return slash == std::string::npos ? "" : whole.substr(0, slash);
}
