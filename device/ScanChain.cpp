#include "device/ScanChain.h"

#include "app/PrintMessage.h"
#include "bsdl/ReadBsdlFile.h"
#include "cable/JtagPort.h"
#include "setup/FlashConfig.h"

int ScanChain::AddDevice(const std::string& path) {
    // Reading replaces the device and its vectors: whatever the chain held is gone.
    totalCells = 0;
    deviceCount = 0;
    const int result = ReadBsdlFile(path, device, nullptr);
    if (result == 0) {
        // Every scan shifts totalCells entries of the device's vectors.
        totalCells = static_cast<int>(device.DriveBits().size());
        deviceCount = 1;
    } else {
        PrintMessage("Get BSDL ERROR !", 0);
        PrintMessage(" - " + path, 0);
    }
    status = result;
    return result;
}

int ScanChain::SetupChain(const FlashConfig& config) {
    PrintMessage("\n[Setup Scan Chain]\n", 0);
    PrintMessage("Parse BSDL file ", 0);
    PrintMessage(config.bsdlPath, 0);
    PrintMessage(" ... ", 0);
    const int result = AddDevice(config.bsdlPath);
    PrintMessage(result == 0 ? "OK\n" : "Failed\n", 0);
    return status;
}

int ScanChain::CheckDevice(JtagPort& port) {
    PrintMessage("\n[Check Device ID]\n", 0);
    port.PulseTrst();
    port.ResetTap();
    // Without an IDCODE instruction the opcode is all ones, which loads BYPASS.
    port.ScanIr(device.instructionLength, device.idcodeOpcode);
    const uint32_t id = port.ReadIdCode(32);
    status = device.CheckIdCode(id);
    port.Release();
    return status;
}
