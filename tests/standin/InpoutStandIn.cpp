// A stand-in for the inpout driver DLL (inpoutx64.dll) for the Windows test runs: it exports
// Out32, Inp32 and IsInpOutDriverOpen and notes every port access in inpout-trace.txt in the
// working directory, one line each ("W 378 44", "R 379 10"). When the working directory holds
// inpout-board.fcd, a simulated board of that FCD file stands behind the port and answers the
// reads; otherwise reads give 0xFF. A file named inpout-closed makes IsInpOutDriverOpen say no.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/PortIo.h"
#include "cable/CableConfig.h"
#include "sim/SimPortIo.h"

namespace {

struct StandIn {
    std::FILE* trace = nullptr;
    std::unique_ptr<PortIo> board;
    bool started = false;

    void Start() {
        if (started) return;
        started = true;
        trace = std::fopen("inpout-trace.txt", "wb");
        if (std::filesystem::exists("inpout-board.fcd")) {
            CableConfig config;
            config.driver = CableDriver::Sim;
            config.fcdPath = "inpout-board.fcd";
            board = MakeSimPortIo(config);
            std::string reason;
            if (board != nullptr && board->Open(reason) != 0) board.reset();
        }
    }
    void Note(char kind, unsigned port, unsigned value) {
        if (trace != nullptr) std::fprintf(trace, "%c %X %02X\n", kind, port, value);
    }
    ~StandIn() {
        if (board != nullptr) board->Close();
        if (trace != nullptr) std::fclose(trace);
    }
};

StandIn standIn;

}  // namespace

extern "C" __declspec(dllexport) void __stdcall Out32(short port, short data) {
    standIn.Start();
    const auto address = static_cast<uint16_t>(port);
    const auto value = static_cast<uint8_t>(data);
    standIn.Note('W', address, value);
    if (standIn.board != nullptr) standIn.board->Write(address, value);
}

extern "C" __declspec(dllexport) short __stdcall Inp32(short port) {
    standIn.Start();
    const auto address = static_cast<uint16_t>(port);
    const uint8_t value = standIn.board != nullptr ? standIn.board->Read(address) : 0xFF;
    standIn.Note('R', address, value);
    return value;
}

extern "C" __declspec(dllexport) BOOL __stdcall IsInpOutDriverOpen() {
    return std::filesystem::exists("inpout-closed") ? FALSE : TRUE;
}
