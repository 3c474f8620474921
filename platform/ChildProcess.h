#pragma once
// A program run as a child process, without a shell: its arguments are passed as they are, its
// standard output and standard error go into a log file, its standard input is the null device.
// Used to run one board's command per child; the parent can ask it to stop (as Ctrl-C would)
// and collects its exit status.
#include <cstdint>
#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;

    // Starts `program` with `args` (not including the program name) in the working folder,
    // output into `logPath` (replaced). False with the system's reason.
    bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& logPath,
               std::string& error);
    bool Running() const;
    // True once the child has ended (without waiting); `status` is then its exit status as a
    // POSIX shell sees it (0..255, 128 + signal when a signal ended it).
    bool Ended(int& status);
    // Asks the child to stop as Ctrl-C would (SIGINT; Ctrl-Break on Windows).
    void Interrupt();

private:
    void Reset();
#if defined(_WIN32)
    void* process = nullptr;
    void* thread = nullptr;
    uint32_t processId = 0;
#else
    long pid = -1;
#endif
    bool ended = false;
    int exitStatus = -1;
};

// The folder of the running program (where its companion programs stand), or "" when the system
// cannot tell.
std::string ProgramFolder();
