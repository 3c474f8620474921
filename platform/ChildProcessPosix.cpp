#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

ChildProcess::~ChildProcess() { Reset(); }

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid(other.pid), ended(other.ended), exitStatus(other.exitStatus) {
    other.pid = -1;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Reset();
        pid = other.pid;
        ended = other.ended;
        exitStatus = other.exitStatus;
        other.pid = -1;
    }
    return *this;
}

void ChildProcess::Reset() {
    // A child still running when its owner goes is asked to stop and waited for: it must leave
    // its board safe, and no zombie is left.
    if (pid > 0 && !ended) {
        kill(static_cast<pid_t>(pid), SIGINT);
        int status = 0;
        waitpid(static_cast<pid_t>(pid), &status, 0);
    }
    pid = -1;
    ended = false;
    exitStatus = -1;
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& logPath, std::string& error) {
    Reset();
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (log < 0) {
        error = logPath + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // A pipe closed on exec tells whether the program started.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close(log);
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        error = std::strerror(errno);
        close(log);
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        // The child has its own process group: a Ctrl-C at the parent's terminal reaches the
        // parent alone, which passes the request on to every board in turn.
        setpgid(0, 0);
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        execv(program.c_str(), argv.data());
        const int failure = errno;
        (void)!write(report[1], &failure, sizeof failure);
        _exit(127);
    }
    close(log);
    close(report[1]);
    int failure = 0;
    ssize_t got;
    do {
        got = read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    pid = child;
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int status = 0;
        waitpid(child, &status, 0);
        pid = -1;
        error = program + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

bool ChildProcess::Running() const { return pid > 0 && !ended; }

bool ChildProcess::Ended(int& status) {
    if (ended) {
        status = exitStatus;
        return true;
    }
    if (pid <= 0) return false;
    int raw = 0;
    const pid_t got = waitpid(static_cast<pid_t>(pid), &raw, WNOHANG);
    if (got == 0) return false;
    if (got < 0) {
        exitStatus = 127;
    } else if (WIFEXITED(raw)) {
        exitStatus = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        exitStatus = 128 + WTERMSIG(raw);
    } else {
        return false;
    }
    ended = true;
    status = exitStatus;
    return true;
}

void ChildProcess::Interrupt() {
    if (Running()) kill(static_cast<pid_t>(pid), SIGINT);
}

std::string ProgramFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string whole(path, static_cast<size_t>(length));
    const size_t slash = whole.rfind('/');
    return slash == std::string::npos ? "" : whole.substr(0, slash);
}
