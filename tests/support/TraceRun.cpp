/*
 * Runs RunMain in a forked child on a simulated port and brings back its exit status, output and
 * port trace. The child's memory is out of the parent's reach, so the results travel through two
 * files in the board's directory, read after waitpid. The trace file is written when the traced
 * port is destroyed, which has to happen before the child leaves through _exit.
 */
#include "support/TraceRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/RunMain.h"
#include "cable/BitBangCable.h"
#include "cable/CableConfig.h"
#include "sim/SimPortIo.h"

namespace {
// The trace travels from the child as text records: kind, address, value.
void SaveTrace(const std::string& path, const std::vector<TracedAccess>& trace) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const TracedAccess& a : trace)
        out << static_cast<char>(a.kind) << ' ' << a.address << ' ' << a.value << '\n';
}

// Fails only when the file cannot be opened; an empty file is a valid, empty trace. Reading stops
// at the first record that does not parse.
bool LoadTrace(const std::string& path, std::vector<TracedAccess>& trace) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char kind = 0;
    unsigned address = 0;
    int value = 0;
    while (in >> kind >> address >> value)
        trace.push_back({static_cast<TracedAccess::Kind>(kind), static_cast<uint16_t>(address), value});
    return true;
}

// Each way out is _exit, so the child does not run the exit handlers it inherited from the test
// process. 120 and 121 tell a failed set-up step apart.
[[noreturn]] void RunChild(const DemoBoard& board, const std::vector<std::string>& args,
                           const std::string& outputPath, const std::string& tracePath) {
    const int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(120);
    ::close(fd);
    const std::string dir = board.File("");
    if (chdir(dir.c_str()) != 0) _exit(121);

    CableConfig cable;
    cable.driver = CableDriver::Sim;
    cable.fcdPath = board.Fcd();
    // Holds references to locals and parameters of this function, which stay alive because it ends
    // only in _exit.
    auto traced = [&cable, &tracePath]() -> std::unique_ptr<JtagCable> {
        return std::make_unique<BitBangCable>(std::make_unique<TracingPortIo>(
            std::make_unique<SimPortIo>(cable),
            [tracePath](const std::vector<TracedAccess>& trace) { SaveTrace(tracePath, trace); }));
    };

    std::vector<std::string> words{"bsrflash"};
    words.insert(words.end(), args.begin(), args.end());
    // The program is given the same file that the simulated port gets through cable.fcdPath.
    words.push_back("-c");
    words.push_back(board.Fcd());
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    const int status = RunMain(static_cast<int>(argv.size()), argv.data(), traced);
    // _exit does not flush stdio, so buffered output would be lost without this.
    std::fflush(stdout);
    _exit(status & 0xFF);
}
}  // namespace

TraceRunResult RunTraced(const DemoBoard& board, const std::vector<std::string>& args) {
    TraceRunResult result;
    const std::string outputPath = board.File("trace-output.txt");
    const std::string tracePath = board.File("trace-accesses.txt");
    // A file left by an earlier run would otherwise pass for this run's trace.
    std::remove(tracePath.c_str());
    // The child inherits unflushed text, and its own flush would put that into the output file.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        result.problem = "fork failed";
        return result;
    }
    if (pid == 0) RunChild(board, args, outputPath, tracePath);
    int wstatus = 0;
    // A child killed by a signal ends up here, with `status` left unset by this function.
    if (waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus)) {
        result.problem = "the child did not exit normally";
        return result;
    }
    result.status = WEXITSTATUS(wstatus);
    std::ifstream out(outputPath, std::ios::binary);
    std::ostringstream text;
    text << out.rdbuf();
    result.output = text.str();
    if (!LoadTrace(tracePath, result.trace)) {
        // Status and output are already filled in at this point, but `ran` is not set.
        result.problem = "no trace (status " + std::to_string(result.status) + ")\n" + result.output;
        return result;
    }
    // Means that the child exited and its trace was read; the exit status may still be non-zero.
    result.ran = true;
    return result;
}
