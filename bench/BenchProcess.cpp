/*
 * Runs work in forked children and collects its output through a pipe. In both functions the
 * parent closes its write end, drains the pipe and only then waits. That order matters: with the
 * write end open Drain would never see the end, and a child with more output than the pipe holds
 * would block while the parent waited for it.
 */
#include "BenchProcess.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "BenchTiming.h"

namespace {
// Follows the shell's convention, so a child killed by signal 9 gives 137.
int StatusOf(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Reads everything from `fd` until its writer closes it.
std::vector<unsigned char> Drain(int fd) {
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            data.insert(data.end(), buffer, buffer + got);
            continue;
        }
        // A signal can interrupt read before any data arrives; that is not the end of the input.
        if (got < 0 && errno == EINTR) continue;
        break;
    }
    return data;
}
}  // namespace

ProcessRun RunProcess(const std::string& binary, const std::vector<std::string>& args,
                      const std::string& workDir) {
    ProcessRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return run;
    std::fflush(stdout);
    const double start = WallSeconds();
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return run;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDERR_FILENO);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        // The directory changes before execv, so a relative binary path is resolved against
        // workDir.
        if (chdir(workDir.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        // Reached only when execv fails, since on success it does not return.
        _exit(127);
    }
    close(pipeFds[1]);
    const std::vector<unsigned char> out = Drain(pipeFds[0]);
    close(pipeFds[0]);
    int raw = 0;
    rusage usage{};
    // wait4 gives the resource usage of this one child, where getrusage would sum up all children
    // waited for.
    while (wait4(pid, &raw, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wallSeconds = WallSeconds() - start;
    run.status = StatusOf(raw);
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.maxRssKiB = usage.ru_maxrss;
    run.out.assign(out.begin(), out.end());
    return run;
}

std::optional<std::vector<unsigned char>> RunInChildRaw(
    const std::function<std::vector<unsigned char>()>& body) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return std::nullopt;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(pipeFds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        const std::vector<unsigned char> result = body();
        std::fflush(stdout);
        size_t sent = 0;
        // write may take only part of the data, so each round goes on from where the last one
        // ended.
        while (sent < result.size()) {
            const ssize_t n = write(pipeFds[1], result.data() + sent, result.size() - sent);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                _exit(1);
            }
            sent += static_cast<size_t>(n);
        }
        // Skips the static destructors: the programmer's teardown belongs to a real run.
        _exit(0);
    }
    close(pipeFds[1]);
    std::vector<unsigned char> data = Drain(pipeFds[0]);
    close(pipeFds[0]);
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    // Bytes from a child that failed may be incomplete, so they are dropped.
    if (StatusOf(raw) != 0) return std::nullopt;
    return data;
}
