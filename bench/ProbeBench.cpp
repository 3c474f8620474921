/*
 * Measures probe cables by running the tool against the demo board and reading figures back from
 * the board's log or from the cable's own counters. The emulated drivers go through BenchEmulated:
 * an FCD is built, the tool runs as a process, and ReadProbeLog turns the last summary lines into
 * numbers. XVC goes through BenchXvc instead, which starts a server process, writes its port into
 * the FCD, then measures a read in a child and a whole programming run through the tool. A step
 * that fails adds a skipped row in place of its figures.
 */
#include "ProbeBench.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchEnv.h"
#include "BenchProcess.h"
#include "BenchTiming.h"
#include "DemoRun.h"
#include "cable/XvcCable.h"
#include "platform/TcpByteLink.h"
#include "setup/FlashProgrammer.h"

namespace {

constexpr size_t kImage = 1024 * 1024;
constexpr const char* kWriteDelayUs = "20";
// The XVC read measured in-process: long enough for many capture windows.
constexpr int kXvcReadBytes = 256 * 1024;

// What a run's log says: the board's faults and the driver's summary figures.
struct ProbeLog {
    bool found = false;
    unsigned long long faults = 0;
    unsigned long long roundTrips = 0;  // jtag_io calls, or DAP reads waited for
    unsigned long long bytes = 0;       // out and in
    unsigned long long lineCalls = 0;   // GPIO sets and reads
    unsigned long long projectedUs = 0, pauseUs = 0;
};

// Takes the fault count from the last line that starts with "summary: ". The line start matters:
// driver lines such as "jlink summary: " hold the same words further in and must not match.
// `faults` is left alone when no such line is found.
bool BoardFaults(const std::string& log, unsigned long long& faults) {
    size_t at = log.rfind("\nsummary: ");
    // A hit after a newline is moved one on, to the "s"; otherwise the summary may be the very
    // first text of the log, which rfind with position 0 tests without searching further.
    at = at != std::string::npos ? at + 1 : (log.rfind("summary: ", 0) == 0 ? 0 : std::string::npos);
    if (at == std::string::npos) return false;
    const size_t comma = log.find(" faults", at);
    // Steps back from " faults" to the separator before its number: in "..., 4 sectors erased, 3
    // faults" this lands on ", 3". The test against `at` rejects a separator that belongs to an
    // earlier line.
    const size_t start = log.rfind(", ", comma);
    if (comma == std::string::npos || start == std::string::npos || start < at) return false;
    return std::sscanf(log.c_str() + start, ", %llu faults", &faults) == 1;
}

ProbeLog ReadProbeLog(const std::string& logPath, const std::string& driver) {
    ProbeLog p;
    const std::string log = ReadFile(logPath);
    // Without the board's own summary `found` stays false, even if the driver's line is there, so
    // the run is not used.
    if (!BoardFaults(log, p.faults)) return p;
    unsigned long long out = 0, in = 0, a = 0, b = 0, c = 0;
    unsigned hz = 0;
    int version = 0;
    if (driver == "jlink-sim") {
        // Figures that no row uses go to a, b, c and hz, since the text has to be matched through
        // to the pauses at its end.
        const size_t at = log.rfind("jlink summary: ");
        p.found = at != std::string::npos &&
                  std::sscanf(log.c_str() + at,
                              "jlink summary: %llu jtag_io calls, %llu bytes out, %llu bytes in, %llu clocks at %u Hz, "
                              "%llu us projected, %llu us of TCK, %llu us of USB, %llu us in pauses",
                              &p.roundTrips, &out, &in, &a, &hz, &p.projectedUs, &b, &c, &p.pauseUs) == 9;
    } else if (driver == "cmsis-dap-sim") {
        // `a` is a throwaway used twice here, for the packets and then for the TCK time; it still
        // counts towards the eleven conversions.
        const size_t at = log.rfind("dap summary: ");
        p.found = at != std::string::npos &&
                  std::sscanf(log.c_str() + at,
                              "dap summary: v%d, %llu packets, %llu sequences, %llu bytes out, %llu bytes in, %llu "
                              "clocks at %u Hz, %llu us projected, %llu us of TCK, %llu round trips, %llu us in pauses",
                              &version, &a, &b, &out, &in, &c, &hz, &p.projectedUs, &a, &p.roundTrips,
                              &p.pauseUs) == 11;
    } else {
        // The GPIO summary has no byte counts, so `out` and `in` stay 0 and the cost is kept as
        // line calls: 300 sets and 100 reads give 400.
        const size_t at = log.rfind("gpio summary: ");
        p.found = at != std::string::npos &&
                  std::sscanf(log.c_str() + at,
                              "gpio summary: %llu line sets, %llu line reads, %llu us projected, %llu us in pauses",
                              &a, &b, &p.projectedUs, &p.pauseUs) == 4;
        p.lineCalls = a + b;
    }
    p.bytes = out + in;
    return p;
}

struct Run {
    ProcessRun process;
    ProbeLog log;
    bool ok = false;
};

// Runs the tool once on `fcd` and pairs its result with the log read right afterwards. ok needs
// three things: exit status 0, the success banner in the output and a parsed summary.
Run RunTool(const BenchDir& dir, const std::string& fcd, const std::string& logPath, const std::string& driver,
            const std::vector<std::string>& args) {
    Run run;
    std::vector<std::string> full = args;
    full.insert(full.end(), {"-c", fcd});
    run.process = RunProcess(ToolBinary(), full, dir.Path());
    run.log = ReadProbeLog(logPath, driver);
    run.ok = run.process.status == 0 && run.process.out.find(">>> SUCCESS <<<") != std::string::npos &&
             run.log.found;
    return run;
}

std::string Skipped(const Run& run) {
    return run.process.status != 0 ? Format("skipped: bsrflash ended with status %d", run.process.status)
                                   : std::string("skipped: no summary in the board's log");
}

// The demo board's FCD with the cable and WriteDelay set.
std::string ProbeFcd(const BenchDir& dir, const std::string& source, const std::string& logPath,
                     const FcdKeys& cable) {
    // Returns "" if either the demo copy or the rewritten file cannot be made; callers test for
    // that.
    const std::string path = MakeDemoFcd(dir, source, logPath);
    if (path.empty()) return "";
    std::string text = WithKeys(ReadFile(path), "Cable", cable);
    text = WithKeys(std::move(text), "Flash", {{"WriteDelay", kWriteDelayUs}});
    return WriteFile(path, text) ? path : "";
}

struct Emulated {
    const char* name;    // as the table shows it
    const char* driver;  // Driver=
    FcdKeys cable;
};

void BenchEmulated(BenchTable& table, const std::string& source, const Emulated& probe) {
    BenchDir dir(probe.driver);
    const std::string logPath = dir.File("board.log");
    FcdKeys cable = {{"Driver", probe.driver}};
    cable.insert(cable.end(), probe.cable.begin(), probe.cable.end());
    const std::string fcd = ProbeFcd(dir, source, logPath, cable);
    if (fcd.empty()) {
        table.Add(Format("%s runs", probe.name), "-", "", "skipped: no demo board");
        return;
    }
    const std::string image = dir.File("image1m.bin");
    WriteFile(image, MakeImage(kImage));
    const double words = static_cast<double>(kImage / 2);
    const bool gpio = std::string(probe.driver) == "gpio-sim";

    // A read of the whole image less a one-word read (the ID check and the set-up walks).
    const Run one = RunTool(dir, fcd, logPath, probe.driver, {"R", "-f", "one.bin", "-s", "1048576", "-l", "2"});
    const Run read = RunTool(dir, fcd, logPath, probe.driver,
                             {"R", "-f", "back.bin", "-s", "1048576", "-l", std::to_string(kImage)});
    if (!one.ok || !read.ok) {
        table.Add(Format("%s: R of 1 MiB", probe.name), "-", "", Skipped(read.ok ? one : read));
    } else if (gpio) {
        // The one-word run holds the same set-up, so subtracting it leaves the cost of 524287
        // further words; dividing by 524288 makes no visible difference.
        const double calls = static_cast<double>(read.log.lineCalls - one.log.lineCalls) / words;
        table.Add(Format("%s: line calls per read word (one scan)", probe.name), Format("%.0f", calls), "", "info");
    } else {
        const double trips = static_cast<double>(read.log.roundTrips - one.log.roundTrips) / words;
        const double bytes = static_cast<double>(read.log.bytes - one.log.bytes) / words;
        // Shown as a fraction: 0.03125 trips per word prints as 1/32. A count of 0 would divide by
        // zero and prints as 1/0.
        table.Add(Format("%s: USB round trips per read word", probe.name),
                  Format("1/%.0f", trips > 0 ? 1.0 / trips : 0.0), "", "info");
        table.Add(Format("%s: USB bytes per read scan (out + in)", probe.name), Format("%.1f", bytes), "", "info");
    }
    if (read.ok) {
        table.Add(Format("%s: R of 1 MiB, projected wall time", probe.name),
                  Format("%.1f s", static_cast<double>(read.log.projectedUs) * 1e-6), "", "info");
    }

    const Run all = RunTool(dir, fcd, logPath, probe.driver, {"A", "-v", "-f", image, "-s", "0"});
    if (!all.ok) {
        table.Add(Format("%s: A -v of 1 MiB", probe.name), "-", "", Skipped(all));
        return;
    }
    table.Add(Format("%s: A -v of 1 MiB, projected wall time", probe.name),
              Format("%.1f s", static_cast<double>(all.log.projectedUs) * 1e-6),
              Format("of it %.1f s pauses", static_cast<double>(all.log.pauseUs) * 1e-6), "info");
    table.Add(Format("%s: A -v board faults", probe.name), Format("%llu", all.log.faults), "0",
              all.log.faults == 0 ? "ok" : "MISSED");
    table.Add(Format("%s: A -v host wall time of the emulated run", probe.name),
              Format("%.1f s", all.process.wallSeconds), "", "info");
}

// bsrflash-sim --xvc on a free loopback port, in a child that goes with the benchmark.
class XvcServer {
public:
    // Starts the server and waits for its first output line. Whatever goes wrong, be it no binary,
    // no pipe, a failed fork or a server that stops early, port stays 0, which the caller takes as
    // not started.
    XvcServer(const std::string& fcd, const std::string& workDir) {
        if (SimBinary().empty()) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        std::fflush(stdout);
        pid = fork();
        if (pid == 0) {
            // This setting survives execl, so the kernel kills the server when the thread that
            // forked it ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The server's standard output becomes the pipe; the two original descriptors are then
            // closed so that descriptor 1 alone holds the write end in the child.
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            if (chdir(workDir.c_str()) != 0) _exit(127);
            const std::string binary = SimBinary();
            execl(binary.c_str(), binary.c_str(), "--xvc", "-p", "0", fcd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent must give up its write end, or the read below would wait for ever on a child
        // that died without printing a line.
        close(fds[1]);
        // The first line names the port: "bsrflash-sim: serving ... on 127.0.0.1:<port>".
        std::string line;
        char c = 0;
        while (pid > 0 && line.size() < 4096 && read(fds[0], &c, 1) == 1 && c != '\n') line += c;
        close(fds[0]);
        const size_t colon = line.rfind(':');
        if (colon != std::string::npos && line.find("serving") != std::string::npos)
            port = std::atoi(line.c_str() + colon + 1);
    }
    // waitpid reaps the child and has no time limit, so this blocks until the server has ended on
    // SIGTERM.
    ~XvcServer() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    XvcServer(const XvcServer&) = delete;
    XvcServer& operator=(const XvcServer&) = delete;
    int Port() const { return port; }

private:
    pid_t pid = -1;
    int port = 0;
};

struct XvcRead {
    // -1 stands for a step not reached; 0 from setup and result is success.
    int setup = -1;
    int result = -1;
    int failed = 0;
    uint64_t roundTrips = 0, vectors = 0, bytes = 0, scans = 0;
    int words = 0;
    double wall = 0;
};

// An R of kXvcReadBytes through the XVC cable of this process, counted by the cable.
XvcRead MeasureXvcRead(const std::string& fcd, int port) {
    XvcRead r;
    XvcSettings settings;
    settings.port = port;
    auto cable = std::make_unique<XvcCable>(settings, std::make_unique<TcpByteLink>("127.0.0.1", port, "XVC server"));
    // The cable is handed over below; this pointer stays good for its counters while the
    // programmer owns the cable.
    XvcCable* xvc = cable.get();
    const std::string dir = fcd.substr(0, fcd.find_last_of('/'));
    if (chdir(dir.c_str()) != 0) return r;
    DemoProgrammer().SetCable(std::move(cable));
    r.setup = DemoProgrammer().Setup(fcd);
    if (r.setup != 0) return r;
    std::vector<uint8_t> buffer(kXvcReadBytes);
    // Sends what set-up left queued before the counters are noted, so that it is not charged to
    // the read.
    xvc->Flush();
    const XvcStats before = xvc->Stats();
    const double start = WallSeconds();
    r.result = DemoProgrammer().operations.ReadFlash(buffer.data(), 0, kXvcReadBytes);
    r.wall = WallSeconds() - start;
    const XvcStats& after = xvc->Stats();
    r.roundTrips = after.roundTrips - before.roundTrips;
    r.vectors = after.vectors - before.vectors;
    r.bytes = after.bytesSent + after.bytesReceived - before.bytesSent - before.bytesReceived;
    r.scans = after.scans - before.scans;
    r.failed = xvc->Failed();
    r.words = kXvcReadBytes / DemoProgrammer().config.dataWidth;
    DemoProgrammer().Cable()->Close();
    return r;
}

void BenchXvc(BenchTable& table, const std::string& source) {
    BenchDir dir("xvc");
    const std::string logPath = dir.File("board.log");
    // The port is missing here because the server has yet to choose it; the FCD is completed once
    // it is known. The server starts from the same file, so the file must exist first.
    const std::string fcd = ProbeFcd(dir, source, logPath, {{"Driver", "xvc"}, {"Host", "127.0.0.1"}});
    if (fcd.empty() || SimBinary().empty()) {
        table.Add("XVC runs", "-", "", "skipped: no demo board or bsrflash-sim");
        return;
    }
    XvcServer server(fcd, dir.Path());
    if (server.Port() == 0) {
        table.Add("XVC runs", "-", "", "skipped: bsrflash-sim --xvc did not start");
        return;
    }
    WriteFile(fcd, WithKeys(ReadFile(fcd), "Cable", {{"Port", std::to_string(server.Port())}}));

    // The child keeps the changed working directory and the cable set on the DemoProgrammer out of
    // the benchmark process.
    const auto read = RunInChild<XvcRead>([&] { return MeasureXvcRead(fcd, server.Port()); });
    if (!read || read->setup != 0 || read->result != 0 || read->failed != 0 || read->words == 0) {
        table.Add("XVC: R over loopback", "-", "", "skipped: the read failed");
    } else {
        const double words = read->words;
        // The verdict allows one round trip per vector at most. With 131072 words, 4096 trips
        // print as 1/32.
        const double trips = static_cast<double>(read->roundTrips) / words;
        table.Add("XVC: round trips per read word", Format("1/%.0f", trips > 0 ? 1.0 / trips : 0.0),
                  Format("<= vectors: 1/%.0f", read->vectors > 0 ? words / static_cast<double>(read->vectors) : 0.0),
                  read->roundTrips <= read->vectors ? "ok" : "MISSED");
        table.Add("XVC: TCP bytes per read scan (out + in)",
                  Format("%.1f", static_cast<double>(read->bytes) / static_cast<double>(read->scans)), "", "info");
        table.Add(Format("XVC: R of %d KiB, wall time over loopback", kXvcReadBytes / 1024),
                  Format("%.2f s", read->wall), "", "info");
    }

    const std::string image = dir.File("image1m.bin");
    WriteFile(image, MakeImage(kImage));
    std::vector<std::string> args = {"A", "-v", "-f", image, "-s", "0", "-c", fcd};
    const ProcessRun all = RunProcess(ToolBinary(), args, dir.Path());
    unsigned long long faults = 0;
    // `faults` is 0 also when the log has no summary, so `logged` must be tested before a 0 is
    // reported as good.
    const bool logged = BoardFaults(ReadFile(logPath), faults);
    if (all.status != 0 || all.out.find(">>> SUCCESS <<<") == std::string::npos || !logged) {
        table.Add("XVC: A -v of 1 MiB", "-", "",
                  all.status != 0 ? Format("skipped: bsrflash ended with status %d", all.status)
                                  : std::string("skipped: no summary in the board's log"));
        return;
    }
    table.Add("XVC: A -v of 1 MiB, wall time over loopback", Format("%.1f s", all.wallSeconds), "", "info");
    table.Add("XVC: A -v board faults", Format("%llu", faults), "0", faults == 0 ? "ok" : "MISSED");
}

}  // namespace

void BenchProbes(BenchTable& table, const std::string& source) {
    table.Section("Probe cables on the demo board, 1 MiB, WriteDelay=20 (J-Link 12 MHz, CMSIS-DAP v2 10 MHz, GPIO 1 us "
                  "per line call: emulated, projected; XVC: bsrflash-sim --xvc over loopback, wall time)");
    if (ToolBinary().empty()) {
        table.Add("Probe cables", "-", "", "skipped: no bsrflash");
        return;
    }
    // The keys added to Driver= set the clock or the GPIO lines; the section title repeats the
    // frequencies as text, so change both together.
    const Emulated probes[] = {
        {"J-Link", "jlink-sim", {{"Frequency", "12000000"}}},
        {"CMSIS-DAP", "cmsis-dap-sim", {{"Frequency", "10000000"}}},
        {"GPIO", "gpio-sim", {{"Tck", "11"}, {"Tms", "25"}, {"Tdi", "10"}, {"Tdo", "9"}}},
    };
    for (const Emulated& probe : probes) BenchEmulated(table, source, probe);
    BenchXvc(table, source);
}
