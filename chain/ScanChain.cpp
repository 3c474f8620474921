#include "chain/ScanChain.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/Console.h"
#include "bsdl/ReadBsdlFile.h"
#include "cable/JtagPort.h"
#include "chain/ChainLayout.h"

namespace {

// ": <reason> " when the file cannot be opened for reading, else nothing.
std::string FileReason(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return std::string(": ") + std::strerror(EISDIR) + " ";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::string(": ") + std::strerror(errno) + " ";
    std::fclose(file);
    return {};
}

}  // namespace

int ScanChain::AddDevice(const std::string& path) {
    // Reading replaces the device and its vectors: whatever the chain held is gone.
    totalCells = 0;
    deviceCount = 0;
    int line = 0;
    const int result = ReadBsdlFile(path, device, nullptr, &line);
    if (result == 0) {
        // Every scan shifts totalCells entries of the device's vectors.
        totalCells = static_cast<int>(device.DriveBits().size());
        deviceCount = 1;
    } else {
        PrintMessage("Get BSDL ERROR !", 0);
        PrintMessage(" - " + path + FileReason(path), 0);
        // Where the reader stopped, when it could read the file at all.
        if (line > 0) PrintMessage(", line " + std::to_string(line), 0);
    }
    status = result;
    return result;
}

int ScanChain::ReadMember(const std::string& path, BsdlDevice& member) {
    const int result = ReadBsdlFile(path, member, nullptr);
    if (result != 0) {
        PrintMessage("Get BSDL ERROR !", 0);
        PrintMessage(" - " + path + FileReason(path), 0);
    }
    return result;
}

int ScanChain::SetupChain(const std::string& bsdlPath, const ChainLayout& layout) {
    PrintMessage("\n[Setup Scan Chain]\n", 0);
    PrintMessage("Parse BSDL file ", 0);
    PrintMessage(bsdlPath, 0);
    PrintMessage(" ... ", 0);
    const int result = AddDevice(bsdlPath);
    PrintMessage(result == 0 ? "OK\n" : "Failed\n", 0);
    if (result != 0) return status;
    status = SetupMembers(layout, bsdlPath);
    return status;
}

int ScanChain::CheckDevice(JtagPort& port) {
    PrintMessage("\n[Check Device ID]\n", 0);
    if (!Single()) return CheckMembers(port);
    port.PulseTrst();
    port.ResetTap();
    // Without an IDCODE instruction the opcode is all ones, which loads BYPASS.
    port.ScanIr(device.instructionLength, device.idcodeOpcode);
    const uint32_t id = port.ReadIdCode(32);
    status = device.CheckIdCode(id);
    port.Release();
    return status;
}
