/*
 * Keeps the FCD text in memory and writes it to board.fcd after changes, so that each run of the
 * tool reads the current settings. The constructor selects the cable's driver and, for the remote
 * cable, starts a server in the same directory before pointing the file at it. A cable that can't
 * be used is reported through the problem text, not by an exception, so callers look at that
 * before they run anything.
 */
#include "matrix/MatrixBoard.h"

#include <filesystem>
#include <utility>

#include "support/DemoBoard.h"

#ifdef _WIN32
// The Windows build has no child-process helper for bsrflash-sim (tests/windows runs it there):
// the remote cable reports itself missing.
class SimServerProcess {};
#else
#include <csignal>

#include "remote/SimServerProcess.h"
#endif

#ifndef BSRFLASH_SIM_BINARY
#define BSRFLASH_SIM_BINARY ""
#endif

MatrixBoard::MatrixBoard(const std::string& name, const std::string& text, MatrixCable cable)
    : dir(name), fcdText(text) {
    fcdText = SetIniValue(fcdText, "Simulator", "Image", File("flash.bin"));
    fcdText = SetIniValue(fcdText, "Simulator", "Log", File("board.log"));
    // Also the driver for the remote cable until its server is up. If the server can't be used,
    // board.fcd keeps this value, and a run would reach the in-process board instead of the remote
    // one.
    fcdText = SetIniValue(fcdText, "Cable", "Driver", "sim");
    if (cable == MatrixCable::FtdiSim) {
        fcdText = SetIniValue(fcdText, "Cable", "Driver", "ftdi-sim");
        fcdText = SetIniValue(fcdText, "Cable", "Frequency", "30000000");
    } else if (cable == MatrixCable::XvcSim) {
        fcdText = SetIniValue(fcdText, "Cable", "Driver", "xvc-sim");
    } else if (cable == MatrixCable::JlinkSim) {
        fcdText = SetIniValue(fcdText, "Cable", "Driver", "jlink-sim");
    } else if (cable == MatrixCable::DapSim) {
        fcdText = SetIniValue(fcdText, "Cable", "Driver", "cmsis-dap-sim");
    } else if (cable == MatrixCable::GpioSim) {
        fcdText = SetIniValue(fcdText, "Cable", "Driver", "gpio-sim");
        for (const auto& [key, line] : {std::pair{"Tck", "11"}, {"Tms", "25"}, {"Tdi", "10"}, {"Tdo", "9"}})
            fcdText = SetIniValue(fcdText, "Cable", key, line);
    }
    Save();
    if (cable != MatrixCable::Remote) return;
#ifdef _WIN32
    problem = "the remote cases run on Linux (tests/windows runs bsrflash-sim on Windows)";
#else
    if (!std::filesystem::exists(BSRFLASH_SIM_BINARY)) {
        problem = "no bsrflash-sim in this build";
        return;
    }
    // The server builds each client's board from this file; the tool then reads the same file
    // with its cable pointed at the server.
    server = std::make_unique<SimServerProcess>(BSRFLASH_SIM_BINARY, std::vector<std::string>{"-p", "0", "board.fcd"},
                                                dir.path());
    if (!server->Started()) {
        problem = "bsrflash-sim did not start: " + server->Output();
        return;
    }
    fcdText = SetIniValue(fcdText, "Cable", "Driver", "remote");
    fcdText = SetIniValue(fcdText, "Cable", "Host", "127.0.0.1");
    // The server was started with port 0, so the port to connect to has to be asked of it once it
    // runs.
    fcdText = SetIniValue(fcdText, "Cable", "Port", std::to_string(server->Port()));
    Save();
#endif
}

// The body runs before the members are destroyed, so the server is stopped while its working
// directory object still exists. Defined here because the unique_ptr needs the complete
// SimServerProcess, which the header only declares.
MatrixBoard::~MatrixBoard() {
#ifndef _WIN32
    if (server) server->Stop(SIGTERM);
#endif
}

void MatrixBoard::Save() { WriteTextFile(File("board.fcd"), fcdText); }

// Rewrites the whole file from memory: a change made to board.fcd by other means is lost here.
void MatrixBoard::Set(const std::string& section, const std::string& key, const std::string& value) {
    fcdText = SetIniValue(fcdText, section, key, value);
    Save();
}

RunResult MatrixBoard::Run(std::vector<std::string> args) {
    // Without this, a run that writes no log would leave Log() returning the previous run's text.
    std::filesystem::remove(File("board.log"));
    args.insert(args.end(), {"-c", "board.fcd"});
#ifndef _WIN32
    // A run that hangs fails its case instead of the whole matrix.
    static const std::string timeoutPath = FindInPath("timeout");
    if (!timeoutPath.empty()) {
        // Arguments {a, b} become: timeout 120 <bsrflash> a b -c board.fcd. Where timeout isn't
        // found, the tool is started directly below.
        args.insert(args.begin(), {"120", BSRFLASH_BINARY});
        return RunBinary(timeoutPath, args, dir.path());
    }
#endif
    return RunBsrflash(args, dir.path());
}

std::vector<uint8_t> MatrixBoard::ImageBytes() const { return ReadBytes(File("flash.bin")); }

std::string MatrixBoard::Log() const { return ReadTextFile(File("board.log")); }
