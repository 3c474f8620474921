/*
 * Starts a program with fork and execv, collects its two output streams through pipes and
 * translates its wait status. The parent reads both pipes to their end before it waits, because a
 * child blocked on a full pipe would not exit.
 */
#include "support/RunBinary.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// Owns both ends; -1 marks a closed one, so the destructor does not close it twice.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        // The close-on-exec flag drops the original descriptors at execv. The copies that dup2
        // puts on 1 and 2 do not carry it and stay open.
        if (pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    void CloseEnd(int i) {
        if (fd[i] >= 0) close(fd[i]);
        fd[i] = -1;
    }
};

}  // namespace

RunResult RunBinary(const std::string& binary, const std::vector<std::string>& args,
                    const std::string& workDir) {
    RunResult result;
    std::vector<std::string> words;
    // Resolved before the child changes directory, so a relative path means the caller's one.
    words.push_back(std::filesystem::absolute(binary).string());
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `words`, which must stay unchanged until execv.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    Pipe out;
    Pipe err;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        // Child: only async-signal-safe calls from here on.
        setsid();
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        dup2(out.fd[1], 1);
        dup2(err.fd[1], 2);
        if (chdir(workDir.c_str()) != 0) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held a write end, its reads would never see the end of the stream.
    out.CloseEnd(1);
    err.CloseEnd(1);

    std::array<pollfd, 2> fds{{{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int openCount = 2;
    while (openCount > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            // poll skips negative descriptors, which is how a finished stream drops out. Any event
            // leads to a read, since a hang-up may arrive without POLLIN.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // Only the poll entry is retired; the Pipe destructor closes the descriptor.
                fds[i].fd = -1;
                --openCount;
            }
        }
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    // An exit code is taken as it is, while a child killed by signal 9 gives 137.
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.status = 128 + WTERMSIG(status);
    result.nativeStatus = result.status;
    return result;
}

std::string MakeScratchDir(const std::string& name) {
    std::string pattern = ::testing::TempDir();
    if (pattern.empty() || pattern.back() != '/') pattern += '/';
    // Replacing other characters keeps the name a single path component: "a/b" becomes "a_b".
    for (char c : name) pattern += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
    pattern += "-XXXXXX";
    // mkdtemp writes the unique letters over the X's, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
    return std::string(buffer.data());
}

