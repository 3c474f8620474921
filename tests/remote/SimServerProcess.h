#pragma once
// bsrflash-sim (or another server program) as a child process of a test: started in a working
// directory, its "serving ... on host:port" line awaited, stopped by a signal with a bounded
// wait. Also a loopback proxy that can break a running connection on purpose.
#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class SimServerProcess {
public:
    // Starts `binary` with `args` in `workDir` and waits up to 10 s for the line that names the
    // port. Started() tells whether it came.
    SimServerProcess(const std::string& binary, const std::vector<std::string>& args,
                     const std::string& workDir);
    ~SimServerProcess();
    SimServerProcess(const SimServerProcess&) = delete;
    SimServerProcess& operator=(const SimServerProcess&) = delete;

    bool Started() const { return port > 0; }
    int Port() const { return port; }
    pid_t Pid() const { return pid; }
    // Sends `signal` and waits up to 10 s for the end (then SIGKILL). Returns the status as a
    // shell sees it (128 + signal when killed by one), and collects the rest of the output.
    int Stop(int signal);
    // Waits up to 10 s for the program to end by itself; -1 when it did not.
    int WaitExit();
    // Everything the program printed so far.
    const std::string& Output();

private:
    void Drain(int waitMs);
    int Reap(int waitMs);

    pid_t pid = -1;
    int outFd = -1;
    int port = 0;
    int status = -1;
    std::string output;
};

// The full path of `name` found in PATH, or "" when it is not there.
std::string FindInPath(const std::string& name);

// Forwards one client on 127.0.0.1 to a server port. After `bytesBeforeFault` request bytes it
// makes a fault: kills the server process (Kill), replaces the server's answers with 'X'
// (Corrupt), or swallows the requests and holds the connection open (Stall) until the client
// leaves. HoldOpen forwards everything but the client's goodbye ('Q') and keeps the server's
// side of the session open after the client has left, until the server closes it.
class FaultyProxy {
public:
    enum class Fault { Kill, Corrupt, Stall, HoldOpen };
    FaultyProxy(int serverPort, pid_t serverPid, Fault fault, size_t bytesBeforeFault);
    ~FaultyProxy();
    int Port() const { return port; }
    bool Faulted() const { return faulted; }

private:
    void Run(int serverPort, pid_t serverPid, Fault fault, size_t bytesBeforeFault);
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> faulted{false};
    std::thread thread;
};
