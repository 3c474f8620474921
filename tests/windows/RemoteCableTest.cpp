// The remote cable and bsrflash-sim.exe over Winsock: the commands through the served demo
// board print and write what the in-process board does, the server's refusals read as on Linux,
// and a cable with no server behind it stops at the port setup.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "support/DemoBoard.h"
#include "support/RunBinary.h"

namespace {

const std::string kServing = "bsrflash-sim: serving ";

struct OwnedHandle {
    HANDLE h = nullptr;
    OwnedHandle() = default;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { Reset(); }
    void Reset() {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = nullptr;
    }
};

// bsrflash-sim.exe started in a directory with its output on a pipe; the port is taken from its
// "serving ... on 127.0.0.1:port" line. It is started with -n, so it ends by itself once its
// clients are served; a server still running when the object goes is ended.
class SimServerChild {
public:
    SimServerChild(const std::vector<std::string>& args, const std::string& workDir) {
        std::string line = "\"" + std::string(BSRFLASH_SIM_BINARY) + "\"";
        for (const std::string& arg : args) line += " \"" + arg + "\"";
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        OwnedHandle outWrite;
        if (!CreatePipe(&outRead.h, &outWrite.h, &inherit, 0)) return;
        SetHandleInformation(outRead.h, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = outWrite.h;
        startup.hStdError = outWrite.h;
        PROCESS_INFORMATION info{};
        std::vector<char> command(line.begin(), line.end());
        command.push_back('\0');
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                            workDir.c_str(), &startup, &info))
            return;
        CloseHandle(info.hThread);
        process.h = info.hProcess;
        outWrite.Reset();
        // Up to 10 s for the line that names the port.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        const std::regex serving("serving .* on 127\\.0\\.0\\.1:([0-9]+)\r?\n");
        while (port == 0 && std::chrono::steady_clock::now() < deadline) {
            if (!ReadAvailable()) {
                if (WaitForSingleObject(process.h, 10) == WAIT_OBJECT_0 && !ReadAvailable()) break;
                continue;
            }
            std::smatch match;
            if (std::regex_search(output, match, serving)) port = std::stoi(match[1].str());
        }
    }
    ~SimServerChild() {
        if (process.h != nullptr && WaitForSingleObject(process.h, 0) == WAIT_TIMEOUT)
            TerminateProcess(process.h, 9);
    }
    bool Started() const { return port > 0; }
    int Port() const { return port; }
    // Waits up to 10 s for the end; its exit status, or -1 when it did not end.
    int WaitExit() {
        if (process.h == nullptr) return -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (WaitForSingleObject(process.h, 10) == WAIT_TIMEOUT) {
            ReadAvailable();
            if (std::chrono::steady_clock::now() >= deadline) return -1;
        }
        while (ReadAvailable()) {
        }
        DWORD code = 0;
        GetExitCodeProcess(process.h, &code);
        return static_cast<int>(code);
    }
    const std::string& Output() const { return output; }

private:
    // Takes what the pipe holds without blocking; false when it held nothing.
    bool ReadAvailable() {
        DWORD waiting = 0;
        if (!PeekNamedPipe(outRead.h, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) return false;
        std::string buffer(waiting, '\0');
        DWORD got = 0;
        if (!ReadFile(outRead.h, buffer.data(), waiting, &got, nullptr)) return false;
        output.append(buffer, 0, got);
        return got > 0;
    }

    OwnedHandle process;
    OwnedHandle outRead;
    std::string output;
    int port = 0;
};

// The output with the board's directory written <board>, so two boards' outputs compare.
std::string Portable(std::string text, const DemoBoard& board) {
    std::string dir = board.File("");
    for (int round = 0; round < 2; ++round) {
        for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at))
            text.replace(at, dir.size(), "<board>/");
        for (char& c : dir)
            if (c == '/') c = '\\';
    }
    return text;
}

void UseServer(DemoBoard& board, int port) {
    board.Set("Cable", "Driver", "remote");
    board.Set("Cable", "Host", "127.0.0.1");
    board.Set("Cable", "Port", std::to_string(port));
}

bool Ready() { return DemoBoard::Available(); }

// The commands of a round trip, once with the in-process board and once through bsrflash-sim.exe:
// same statuses, same outputs, same files, same flash image after every step.
TEST(RemoteCableWindows, CommandsThroughBsrflashSimGiveWhatTheInProcessBoardGives) {
    if (!Ready()) GTEST_SKIP() << "no demo board";
    const std::vector<std::vector<std::string>> runs = {
        {"T"},
        {"W", "-v", "-f", "in.bin", "-s", "65536"},
        {"V", "-f", "in.bin", "-s", "65536"},
        {"R", "-f", "out.bin", "-s", "65536", "-l", "1024"},
        {"A", "-v", "-f", "in2.bin", "-s", "16384"},
        {"E", "-v", "-s", "16384", "-l", "8192"},
        {"V", "-f", "in2.bin", "-s", "16384"},
    };
    DemoBoard local("remote-win-local");
    DemoBoard served("remote-win-served");
    for (DemoBoard* board : {&local, &served}) {
        ASSERT_TRUE(WriteBytes(board->File("in.bin"), PatternBytes(1024, 1)));
        ASSERT_TRUE(WriteBytes(board->File("in2.bin"), PatternBytes(300, 2)));
    }
    SimServerChild server({"-p", "0", "-n", std::to_string(runs.size()), served.Fcd()}, served.File(""));
    ASSERT_TRUE(server.Started()) << server.Output();
    UseServer(served, server.Port());
    for (const auto& args : runs) {
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        SCOPED_TRACE(shown);
        const RunResult a = local.Run(args);
        const RunResult b = served.Run(args);
        EXPECT_EQ(b.status, a.status);
        EXPECT_EQ(Portable(b.out, served), Portable(a.out, local));
        EXPECT_EQ(b.err, "");
        EXPECT_EQ(served.ImageBytes(), local.ImageBytes());
        EXPECT_EQ(ReadBytes(served.File("out.bin")), ReadBytes(local.File("out.bin")));
    }
    EXPECT_EQ(ReadBytes(served.File("out.bin")), PatternBytes(1024, 1));
    EXPECT_EQ(server.WaitExit(), 0) << server.Output();
}

TEST(RemoteCableWindows, ServerRefusalsAndAMissingServerReadAsOnLinux) {
    if (!Ready()) GTEST_SKIP() << "no demo board";
    DemoBoard board("remote-win-refusals");
    SimServerChild busy({"-p", "0", "-n", "1", board.Fcd()}, board.File(""));
    ASSERT_TRUE(busy.Started()) << busy.Output();
    const std::string busyPort = std::to_string(busy.Port());
    // The busy server holds its board's image: the refused servers get a board of their own.
    DemoBoard other("remote-win-refusals-other");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;
    } cases[] = {
        {{"-p", "70000", other.Fcd()}, -1, "Usage: bsrflash-sim"},
        {{"-a", "localhost", other.Fcd()}, 1, "bsrflash-sim: listen address localhost is not a numeric IP address !\n"},
        {{"-p", busyPort, other.Fcd()}, 1,
         "bsrflash-sim: cannot listen on 127.0.0.1 port " + busyPort + " (Address already in use) !\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const RunResult r = RunBinary(BSRFLASH_SIM_BINARY, c.args, other.File(""));
        EXPECT_EQ(r.nativeStatus, c.status);
        EXPECT_EQ(r.out.rfind(c.output, 0), 0u) << r.out;
    }

    // The busy server's one client: a cable pointed at it works; then nothing listens there.
    UseServer(board, busy.Port());
    const RunResult served = board.Run({"T"});
    EXPECT_EQ(served.status, 0) << served.out;
    EXPECT_EQ(busy.WaitExit(), 0) << busy.Output();
    const RunResult refused = board.Run({"T"});
    EXPECT_EQ(refused.status, 1);
    const std::string tail = "\n[Setup JTAG Port]\nCannot open JTAG port: no remote_bitbang server at 127.0.0.1:" +
                             busyPort + " (Connection refused) !\n*** STOP ***\n";
    ASSERT_GE(refused.out.size(), tail.size()) << refused.out;
    EXPECT_EQ(refused.out.substr(refused.out.size() - tail.size()), tail);
}

}  // namespace
