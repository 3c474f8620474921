/*
 * Finds out what the loopback connection of the remote driver costs. BenchRemote forks a server
 * that holds the demo board, then runs clients against it one after another: scans counted in
 * round trips, a long read compared with the same read in-process, and short runs of the built
 * tool. Measurements that use the client classes directly run in children through RunInChild and
 * hand back a plain struct. The server object must outlive them, and its CPU time is sampled
 * around the remote reads alone. Server and client are pinned to a pair of CPUs if one is found.
 */
#include "RemoteBench.h"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchEnv.h"
#include "BenchProcess.h"
#include "BenchTiming.h"
#include "DemoRun.h"
#include "support/BitBangRig.h"
#include "platform/RemotePortIo.h"
#include "setup/FlashProgrammer.h"
#include "sim/RemoteBitbangServer.h"

namespace {
constexpr int kReadBytes = 256 * 1024;
constexpr int kScans = 100;
constexpr int kRounds = 3;

// Two CPUs this process may run on that share the last-level cache, for the server and the
// tool: a pair split across caches makes every answer cross between them, and the scheduler
// then lets the two processes take turns, which doubles the loopback time from run to run.
// {-1, -1} when there is no such pair (the processes then run wherever they are put).
struct CpuPair {
    int server = -1;
    int tool = -1;
};

// Reads a kernel CPU list: "0-3,8" gives 0, 1, 2, 3, 8. Stops at the first text that does not fit,
// such as the newline at the end, and returns what it has by then.
std::vector<int> CpuList(const std::string& text) {
    std::vector<int> cpus;
    size_t at = 0;
    while (at < text.size()) {
        int first = 0, last = 0, used = 0;
        // %n stores how many characters were read and does not add to sscanf's result, so 1 is a
        // full match.
        if (std::sscanf(text.c_str() + at, "%d%n", &first, &used) != 1) break;
        at += static_cast<size_t>(used);
        last = first;
        if (at < text.size() && text[at] == '-') {
            ++at;
            if (std::sscanf(text.c_str() + at, "%d%n", &last, &used) != 1) break;
            at += static_cast<size_t>(used);
        }
        // The bound keeps the numbers valid for CPU_ISSET and PinTo, which work on a set of
        // CPU_SETSIZE.
        for (int c = first; c <= last && c < CPU_SETSIZE; ++c) cpus.push_back(c);
        if (at < text.size() && text[at] == ',') ++at;
        else break;
    }
    return cpus;
}

// Goes through the allowed CPUs in rising order and takes the first with an allowed neighbour in
// its list. With CPUs 2 and 9 allowed and a list of "0-3,8-11", the pair is {2, 9}. CPUs whose
// cache file is missing or empty are passed over.
CpuPair FindCpuPair() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (!CPU_ISSET(c, &allowed)) continue;
        const std::string path = "/sys/devices/system/cpu/cpu" + std::to_string(c) + "/cache/index3/shared_cpu_list";
        std::FILE* f = std::fopen(path.c_str(), "r");
        if (f == nullptr) continue;
        char text[256] = {};
        const bool read = std::fgets(text, sizeof text, f) != nullptr;
        std::fclose(f);
        if (!read) continue;
        for (int d : CpuList(text))
            if (d != c && CPU_ISSET(d, &allowed)) return {c, d};
    }
    return {};
}

// Pins the calling thread; a negative number means no pair and changes nothing. The benchmark
// calls it only inside children, so the parent keeps its full CPU set.
void PinTo(int cpu) {
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

// The demo board served to remote_bitbang clients by a forked child on a free loopback port.
class ServerProcess {
public:
    // The child reports its port as a raw int through the pipe, so the constructor returns once
    // the server listens. port stays 0 if the pipe, the fork or the listening fails.
    ServerProcess(const std::string& fcdPath, int cpu) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::fflush(stdout);
        pid = fork();
        if (pid == 0) {
            // The server goes with the benchmark, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            PinTo(cpu);
            close(fds[0]);
            RemoteBitbangServer server([fcdPath](std::string& reason) -> std::unique_ptr<PortIo> {
                std::unique_ptr<PortIo> board = MakeDemoBoard(fcdPath);
                if (board->Open(reason) != 0) return nullptr;
                return board;
            });
            std::string reason;
            // Port 0 asks the system for a free one. A failure is sent as 0 too, so the parent
            // learns of it through the same read.
            int bound = server.Listen("127.0.0.1", 0, reason) == 0 ? server.BoundPort() : 0;
            if (write(fds[1], &bound, sizeof bound) != sizeof bound) _exit(1);
            close(fds[1]);
            if (bound != 0) server.Serve();
            _exit(0);
        }
        // With its own write end closed the parent sees end of file if the child dies before
        // writing; a short read then sets port to 0.
        close(fds[1]);
        if (pid > 0 && read(fds[0], &port, sizeof port) != sizeof port) port = 0;
        close(fds[0]);
    }
    // CPU time the server has used so far (user and system), from /proc; -1 when unknown.
    double CpuSeconds() const {
        if (pid <= 0) return -1;
        std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
        if (f == nullptr) return -1;
        char text[1024];
        const size_t got = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
        text[got] = 0;
        // Fields after the command name (in parentheses): state is field 3, utime 14, stime 15.
        const char* rest = std::strrchr(text, ')');
        // The last parenthesis is the one to look for, since a command name may contain some
        // itself. The starred conversions skip fields 3 to 13 and are not counted, so success is
        // 2.
        unsigned long utime = 0, stime = 0;
        if (rest == nullptr ||
            std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
            return -1;
        // The fields are in clock ticks: at 100 a second, 250 ticks are 2.50 s.
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // waitpid after the kill reaps the child, which would otherwise stay as a zombie until the
    // benchmark ends.
    ~ServerProcess() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    int Port() const { return port; }

private:
    pid_t pid = -1;
    int port = 0;
};

struct ScanTrips {
    int ok = 0;
    uint64_t captured = 0, plain = 0;
};

ScanTrips MeasureScanTrips(int port, int cells) {
    ScanTrips t;
    auto remote = std::make_unique<RemotePortIo>("127.0.0.1", port);
    // The cable owns the port from SetPortIo on; this pointer serves for the counters while the
    // cable lives.
    RemotePortIo* io = remote.get();
    BitBangRig cable;
    cable.SetPortIo(std::move(remote));
    if (cable.Open(0) != 0) return t;
    cable.PulseTrst();
    cable.ResetTap();
    std::vector<int> drive(static_cast<size_t>(cells), 1), capture(static_cast<size_t>(cells));
    // Settles what the reset left queued, so that it is not counted with the scans.
    io->Sync();
    uint64_t before = io->RoundTrips();
    for (int i = 0; i < kScans; ++i) cable.ScanDr(cells, drive.data(), capture.data());
    t.captured = io->RoundTrips() - before;
    before = io->RoundTrips();
    // No capture buffer means there is no answer to wait for, so the target for these scans is 0
    // round trips.
    for (int i = 0; i < kScans; ++i) cable.ScanDr(cells, drive.data(), nullptr);
    t.plain = io->RoundTrips() - before;
    t.ok = io->Failed() == 0 ? 1 : 0;
    cable.Release();
    cable.Close();
    return t;
}

struct ReadRun {
    int setup = -1;
    int result = -1;
    int failed = 0;
    double wall = 0;
    double pauses = 0;  // wall time of the tool's pauses (slept over loopback, simulated in-process)
    double cpu = 0;     // CPU time of the tool's process during the read
    uint64_t roundTrips = 0;
    int words = 0;
};

// A port above 0 reads through a server, 0 reads a board inside this process; the read itself is
// the same call, which makes the two times comparable. `io` is null in the second case, and the
// round trips and pauses then stay 0.
ReadRun MeasureRead(const std::string& fcdPath, int port) {
    ReadRun r;
    RemotePortIo* io = nullptr;
    std::unique_ptr<PortIo> backEnd;
    if (port > 0) {
        auto remote = std::make_unique<RemotePortIo>("127.0.0.1", port);
        io = remote.get();
        backEnd = std::move(remote);
    } else {
        backEnd = MakeDemoBoard(fcdPath);
    }
    r.setup = SetupDemo(fcdPath, std::move(backEnd));
    if (r.setup != 0) return r;
    std::vector<uint8_t> buffer(kReadBytes);
    if (io != nullptr) io->Sync();
    const uint64_t before = io != nullptr ? io->RoundTrips() : 0;
    const double pausedBefore = io != nullptr ? io->PauseSeconds() : 0;
    const double start = WallSeconds();
    const double cpuStart = CpuSeconds();
    r.result = DemoProgrammer().operations.ReadFlash(buffer.data(), 0, kReadBytes);
    r.wall = WallSeconds() - start;
    r.cpu = CpuSeconds() - cpuStart;
    if (io != nullptr) {
        r.roundTrips = io->RoundTrips() - before;
        r.pauses = io->PauseSeconds() - pausedBefore;
        r.failed = io->Failed();
    }
    r.words = kReadBytes / DemoProgrammer().config.dataWidth;
    DemoProgrammer().Cable()->Close();
    return r;
}
}  // namespace

namespace {

// T and R of one word through the built tool, over loopback and in-process, with no reset line
// driven (ResetCtrl=0): the run pauses nowhere, so the two differ by the loopback's round trips
// alone. The fastest of three each counts.
void BenchShortRuns(BenchTable& table, const std::string& fcdPath, int port) {
    if (ToolBinary().empty()) return;
    BenchDir dir("remote-short");
    const std::string text = WithKeys(ReadFile(fcdPath), "Flash", {{"ResetCtrl", "0"}});
    // Both copies share the text with ResetCtrl=0 and differ in where the board is: behind the
    // server or in the tool's own process.
    const std::string remoteFcd = dir.File("remote.fcd"), localFcd = dir.File("local.fcd");
    WriteFile(remoteFcd,
              WithKeys(text, "Cable", {{"Driver", "remote"}, {"Host", "127.0.0.1"}, {"Port", std::to_string(port)}}));
    WriteFile(localFcd, WithKeys(text, "Simulator", {{"Image", dir.File("local.bin")}}));
    const struct {
        const char* name;
        std::vector<std::string> args;
    } commands[] = {{"T", {"T"}}, {"R of 2 bytes", {"R", "-f", "two.bin", "-s", "0", "-l", "2"}}};
    for (const auto& command : commands) {
        // Index 0 is loopback, 1 in-process. -1 means no time yet, -2 a failed run, and -2 sticks:
        // later rounds cannot replace it, so one failure skips the command's rows.
        double best[2] = {-1, -1};
        for (int round = 0; round < kRounds; ++round) {
            for (int k = 0; k < 2; ++k) {
                std::vector<std::string> args = command.args;
                args.insert(args.end(), {"-c", k == 0 ? remoteFcd : localFcd});
                const ProcessRun run = RunProcess(ToolBinary(), args, dir.Path());
                if (run.status != 0) best[k] = -2;
                if (best[k] != -2 && (best[k] < 0 || run.wallSeconds < best[k])) best[k] = run.wallSeconds;
            }
        }
        if (best[0] < 0 || best[1] < 0) {
            table.Add(Format("%s with ResetCtrl=0", command.name), "-", "", "skipped: a run failed");
            continue;
        }
        // Seconds to milliseconds: 0.062 s against 0.031 s gives 31 ms, within the 50.
        const double extraMs = (best[0] - best[1]) * 1e3;
        table.Add(Format("%s with ResetCtrl=0: wall time over loopback / in-process (best of %d)", command.name, kRounds),
                  Format("%.0f / %.0f ms", best[0] * 1e3, best[1] * 1e3), "", "info");
        table.Add(Format("  %s: loopback less in-process (no fixed sleep)", command.name), Format("%.0f ms", extraMs),
                  "<= 50 ms (before: 400 ms of pauses)", extraMs <= 50 ? "ok" : "MISSED");
    }
}

}  // namespace

void BenchRemote(BenchTable& table, const std::string& fcdPath, int cells) {
    table.Section("Remote driver over loopback (demo board served by a forked server)");
    // Found before the fork, because the server pins itself as it starts.
    const CpuPair cpus = FindCpuPair();
    ServerProcess server(fcdPath, cpus.server);
    if (server.Port() == 0) {
        table.Add("Remote", "-", "", "skipped: the server could not listen");
        return;
    }
    const auto trips = RunInChild<ScanTrips>([&] { return MeasureScanTrips(server.Port(), cells); });
    if (trips && trips->ok) {
        const double captured = static_cast<double>(trips->captured) / kScans;
        const double plain = static_cast<double>(trips->plain) / kScans;
        // An exact comparison works here: 100 trips / 100 scans is exactly 1.0, and one trip too
        // many shows as 1.01.
        table.Add("Round trips per captured scan", Format("%.2f", captured), "1",
                  captured == 1.0 ? "ok" : "MISSED");
        table.Add("Round trips per scan without capture", Format("%.2f", plain), "0",
                  plain == 0.0 ? "ok" : "MISSED");
    } else {
        table.Add("Round trips per scan", "-", "", "skipped: client run failed");
    }
    // The two reads take turns, kRounds times each, and the fastest of each counts: a shared
    // machine slows single runs by half or more, which would decide the verdict otherwise.
    std::optional<ReadRun> remote, local;
    double serverCpu = -1;
    for (int round = 0; round < kRounds; ++round) {
        // The samples enclose just the remote read; the in-process one comes after the second
        // sample.
        const double serverBefore = server.CpuSeconds();
        const auto r = RunInChild<ReadRun>([&] {
            PinTo(cpus.tool);
            return MeasureRead(fcdPath, server.Port());
        });
        const double serverAfter = server.CpuSeconds();
        const auto l = RunInChild<ReadRun>([&] {
            PinTo(cpus.tool);
            return MeasureRead(fcdPath, 0);
        });
        // A failed round replaces the best results so far with its own, so the test after the loop
        // fails and the section reports a skipped read.
        if (!r || !l || r->setup != 0 || l->setup != 0 || r->result != 0 || l->result != 0 || r->failed != 0) {
            remote = r;
            local = l;
            break;
        }
        // Ranked without pauses: 1.20 s with 0.40 s of pauses beats 1.10 s with 0.20 s. The
        // server's CPU time is taken from the same round, so the figures belong together.
        if (!remote || r->wall - r->pauses < remote->wall - remote->pauses) {
            remote = r;
            serverCpu = serverBefore >= 0 && serverAfter >= 0 ? serverAfter - serverBefore : -1;
        }
        if (!local || l->wall < local->wall) local = l;
    }
    if (remote && local && remote->setup == 0 && local->setup == 0 && remote->result == 0 &&
        local->result == 0 && remote->failed == 0) {
        const double remoteWork = remote->wall - remote->pauses;
        table.Add("CPUs of server / tool (sharing a cache)",
                  cpus.server >= 0 ? Format("%d / %d", cpus.server, cpus.tool) : std::string("not pinned"), "",
                  "info");
        table.Add(Format("Read of %d KiB: wall time over loopback (best of %d)", kReadBytes / 1024, kRounds),
                  Format("%.3f s", remote->wall), "", "info");
        table.Add("  of which the tool's pauses (slept)", Format("%.3f s", remote->pauses), "", "info");
        table.Add(Format("Read of %d KiB: wall time in-process (best of %d)", kReadBytes / 1024, kRounds),
                  Format("%.3f s", local->wall), "", "info");
        const double ratio = remoteWork / local->wall;
        table.Add("Loopback less pauses / in-process", Format("%.2f x", ratio), "<= 1.5 x",
                  ratio <= 1.5 ? "ok" : "MISSED");
        // Where the time goes: the client's CPU and the server's (its session, set-up included),
        // against the in-process read's.
        table.Add("  client CPU / in-process CPU", Format("%.2f", remote->cpu / local->cpu), "", "info");
        if (serverCpu >= 0)
            table.Add("  server CPU / in-process CPU", Format("%.2f", serverCpu / local->cpu), "", "info");
        // 262144 bytes in 2-byte words are 131072 words, so the limit of 1/32 allows 4096 round
        // trips.
        const double perWord = static_cast<double>(remote->roundTrips) / remote->words;
        table.Add("Round trips per word of that read", Format("%.4f", perWord),
                  Format("<= 1/32 = %.4f", 1.0 / 32), perWord <= 1.0 / 32 ? "ok" : "MISSED");
    } else {
        table.Add("Read over loopback", "-", "", "skipped: run failed");
    }
    BenchShortRuns(table, fcdPath, server.Port());
}
