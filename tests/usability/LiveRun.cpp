/*
 * Starts a program in a child process and funnels its standard output and error into one
 * descriptor, gathered in one growing buffer. Nothing is read in the background: waiting for text
 * and finishing both pull the output in, so a test waits, signals, then finishes. Once the child
 * has been reaped no signal is sent, because its process number may by then belong to another
 * process.
 */
#include "LiveRun.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

LiveRun::LiveRun(const std::string& binary, const std::vector<std::string>& args, const std::string& workDir,
                 bool terminal) {
    std::vector<std::string> words{std::filesystem::absolute(binary).string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of words, which must stay unchanged until execv.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    if (terminal) {
        pid = forkpty(&fd, nullptr, nullptr, nullptr);
    } else {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        pid = fork();
        if (pid == 0) {
            setsid();
            dup2(ends[1], 1);
            dup2(ends[1], 2);
        }
        // While the parent held this end open, reading would not come to an end when the program
        // exits.
        close(ends[1]);
        fd = ends[0];
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        if (chdir(workDir.c_str()) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
}

LiveRun::~LiveRun() {
    if (pid > 0 && !ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (fd >= 0) close(fd);
}

bool LiveRun::ReadSome() {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 120000) <= 0) return false;
    char buffer[65536];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;  // a pseudo-terminal ends in EIO
    out.append(buffer, static_cast<size_t>(got));
    return true;
}

bool LiveRun::WaitFor(const std::string& text, size_t from) {
    while (out.find(text, from) == std::string::npos)
        if (!ReadSome()) return false;
    return true;
}

void LiveRun::Signal(int signalNumber) {
    if (pid > 0 && !ended) kill(pid, signalNumber);
}

bool LiveRun::SignalTaken(int signalNumber) {
    if (pid <= 0 || ended) return false;
    // Signal n is bit n - 1 of the mask: SIGINT, 2, gives 0x2.
    const unsigned long long bit = 1ull << (signalNumber - 1);
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        if (!status) return false;
        bool pending = false;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
                pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
        if (!pending) return true;
        usleep(1000);
    }
    return false;
}

int LiveRun::Finish() {
    // Drained before waiting, since a program blocked on a full pipe would not exit.
    while (ReadSome()) {
    }
    if (pid <= 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    ended = true;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Death by SIGINT gives 128 + 2 = 130, the same value as a program that itself exits with 130.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}
