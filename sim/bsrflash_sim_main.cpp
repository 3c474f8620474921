// bsrflash-sim: serves the simulated board of an FCD file to remote_bitbang clients (the tool's
// remote driver, OpenOCD), or with --xvc to XVC clients, one at a time, on loopback unless told
// otherwise.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/Console.h"
#include "platform/Ini.h"
#include "platform/InputFile.h"
#include "platform/StopCallback.h"
#include "base/Text.h"
#include "cable/CableConfig.h"
#include "sim/RemoteBitbangServer.h"
#include "sim/SimPortIo.h"
#include "sim/XvcProtocol.h"

namespace {
// Builds the simulated board an FCD file describes and serves it over the network until the asked
// number of clients has been served or a stop signal arrives. The command line is read first, then
// the FCD file is checked, a trial board is built and the port is opened, so a bad setting ends
// the program with a message before anyone connects. Boards come from one factory that shares a
// single image object, and the session reports print save failures and append to an optional log.
// The stop callback reaches the server through a global pointer that is set just while serving.
constexpr int kDefaultPort = 44853;
constexpr int kDefaultXvcPort = 2542;

const char* const kUsage =
    "Usage: bsrflash-sim [-a address] [-p port] [-n clients] fcd-file\n"
    "Serves the simulated board of the FCD file to remote_bitbang clients, one at a time.\n"
    "  -a address  numeric listen address (default 127.0.0.1)\n"
    "  -p port     TCP port, 0 picks a free one (default: the FCD's Cable Port, else 44853)\n"
    "  -n clients  end after serving that many clients (default: until SIGINT or SIGTERM)\n"
    "  --xvc       serve XVC 1.0 (Xilinx Virtual Cable) clients instead (default port 2542)\n"
    "The flash image is saved whenever a client leaves, and when the program ends.\n";
const char* const kHelpTail =
    "See bsrflash-sim(1) (man bsrflash-sim) for the FCD file's Simulator section.\n";

#ifndef BSRFLASH_BUILD_VERSION
#define BSRFLASH_BUILD_VERSION "unknown"
#endif

const char* const kVersion =
    "Simulated board server of the Flash Programming Tool via IEEE1149.1 BSR\n"
    "bsrflash-sim " BSRFLASH_BUILD_VERSION "\n";

// Set once the server listens and cleared when Serve returns, so a stop signal that comes later
// finds null instead of a server about to be destroyed.
RemoteBitbangServer* runningServer = nullptr;

void OnStopSignal() {
    if (runningServer != nullptr) runningServer->Stop();
}

// The flush matters when standard output is a pipe or a file: it is then fully buffered, and a
// program waiting for the "serving" line would not see it while the server runs.
void Say(const std::string& text) {
    PrintMessage(text, 0);
    std::fflush(stdout);
}

// A whole decimal number in [low, high], or false.
bool ParseNumber(const char* text, int low, int high, int& value) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    // strtol stops at the first character it cannot use, so "80x" leaves `end` on the x and is
    // refused. A number too large for long comes back as the largest long, which is above both
    // upper limits passed in main. `value` is written on success alone, so the caller's default
    // survives a refusal.
    if (*end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int>(parsed);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";
    std::string fcdPath;
    // -1 stands for "no -p given", since 0 is a real choice that asks for a free port.
    int port = -1;
    int clients = 0;
    bool xvc = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--xvc") {
            xvc = true;
        } else if (arg == "-a" && value != nullptr) {
            address = value;
            ++i;
        } else if (arg == "-p" && ParseNumber(value, 0, 65535, port)) {
            ++i;
        } else if (arg == "-n" && ParseNumber(value, 1, 1000000000, clients)) {
            ++i;
        } else if (arg == "-h" || arg == "-?" || arg == "--help") {
            Say(std::string(kUsage) + kHelpTail);
            return 0;
        } else if (arg == "--version") {
            Say(kVersion);
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && fcdPath.empty()) {
            fcdPath = arg;
        } else {
            // An option whose value is missing or out of range, such as -p 70000, matches no
            // branch above and ends here. So does a second file name, because fcdPath is already
            // filled.
            Say(kUsage);
            return -1;
        }
    }
    if (fcdPath.empty()) {
        Say(kUsage);
        return -1;
    }
    // Every setting is looked up in the file: one that never ends (a FIFO, a device) or is far
    // larger than any FCD file is refused before the first lookup.
    const std::string fcdProblem = InputFileProblem(fcdPath, kMaxFcdBytes);
    if (!fcdProblem.empty()) {
        Say("bsrflash-sim: cannot build the board of " + fcdPath + ": " + fcdProblem + " !\n");
        return 1;
    }
    // A port from -p wins over the file's; the defaults apply when neither names one.
    if (port < 0) port = IniGetInt("Cable", "Port", xvc ? kDefaultXvcPort : kDefaultPort, fcdPath);

    CableConfig config;
    config.driver = CableDriver::Sim;
    config.fcdPath = fcdPath;
    // The image stays locked from the first board to the end, so no other run or server can
    // overwrite what the clients wrote.
    const auto image = std::make_shared<SimImageFile>();
    // Returns null and leaves the cause in `reason` when the board cannot be opened. The captured
    // pointer keeps the image object alive for as long as any copy of this factory exists.
    const auto makeBoard = [config, image](std::string& reason) -> std::unique_ptr<PortIo> {
        auto board = std::make_unique<SimPortIo>(config, image);
        if (board->Open(reason) != 0) return nullptr;
        return board;
    };
    // Refuse at once what no client could use.
    {
        std::string reason;
        // The trial board is a temporary that is gone when this condition has been evaluated,
        // before the server exists; `image` outlives it.
        if (makeBoard(reason) == nullptr) {
            Say("bsrflash-sim: cannot build the board of " + fcdPath + ": " + reason + " !\n");
            return 1;
        }
    }

    RemoteBitbangServer server(makeBoard);
    const std::string logPath = StripComment(IniGetString("Simulator", "Log", "", 4096, fcdPath));
    server.SetSessionReport([logPath](PortIo& board, const RemoteBitbangDecoder& decoder) {
        // The cast holds because makeBoard creates nothing but SimPortIo. A save failure is
        // printed even when no log is configured, so this comes before the return below.
        const std::string& saveError = static_cast<SimPortIo&>(board).SaveError();
        if (!saveError.empty()) Say("bsrflash-sim: " + saveError + " !\n");
        if (logPath.empty()) return;
        std::ofstream log(logPath, std::ios::app);
        log << "remote_bitbang client: " << decoder.Requests() << " requests, "
            << decoder.UnknownBytes() << " unknown bytes skipped\n";
    });
    if (xvc)
        server.SetProtocol([](PortIo& board) { return std::make_unique<XvcProtocol>(board); },
                           [logPath](PortIo& board, const BoardProtocol& protocol) {
                               const std::string& saveError = static_cast<SimPortIo&>(board).SaveError();
                               if (!saveError.empty()) Say("bsrflash-sim: " + saveError + " !\n");
                               if (logPath.empty()) return;
                               std::ofstream log(logPath, std::ios::app);
                               log << protocol.Summary() << "\n";
                           });
    server.SetNotice([](const std::string& text) { Say("bsrflash-sim: " + text + "\n"); });
    std::string reason;
    if (server.Listen(address, port, reason) != 0) {
        Say("bsrflash-sim: " + reason + " !\n");
        return 1;
    }
    if (!server.OnLoopback())
        Say("bsrflash-sim: warning: " + address +
            " is not a loopback address: anyone who can reach this machine may drive the board and "
            "change its flash image\n");

    // Set before the callback is registered, so that a signal arriving right afterwards already
    // finds a server to stop.
    runningServer = &server;
    CallOnStopSignals(OnStopSignal);

    // A colon marks an IPv6 address, which needs brackets to keep it apart from the port: ::1 with
    // port 44853 is shown as [::1]:44853.
    const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    Say(std::string("bsrflash-sim: serving ") + fcdPath + (xvc ? " over XVC" : "") + " on " + host + ":" +
        std::to_string(server.BoundPort()) + "\n");
    const int status = server.Serve(clients);
    runningServer = nullptr;
    if (status != 0) {
        Say("bsrflash-sim: " + server.LastError() + " !\n");
        return 1;
    }
    return 0;
}
