#include "chain/ScanChain.h"

#include "base/Console.h"
#include "cable/JtagPort.h"

int ScanChain::AddDevice(const std::string& path) {
    // The new device's cell 0 goes at the current end of the chain; it may use what is left.
    device.LinkToChain(captureBits.data(), driveBits.data(), totalCells, kMaxCells - totalCells);
    int result = device.ReadBsdlFile(path, nullptr);
    if (result == 0) {
        // Every scan shifts totalCells entries of the two arrays, so the total must fit them,
        // whatever room the device was given.
        if (device.boundaryLength < 0 || device.boundaryLength > kMaxCells - totalCells) {
            PrintMessage("Scan Chain TOO Long !", 0);
            result = 1;
        } else {
            totalCells += device.boundaryLength;
            ++deviceCount;
        }
    }
    if (result != 0) {
        PrintMessage("Get BSDL ERROR !", 0);
        PrintMessage(" - " + path, 0);
    }
    status = result;
    return result;
}

int ScanChain::SetupChain(const std::string& bsdlPath) {
    PrintMessage("\n[Setup Scan Chain]\n", 0);
    PrintMessage("Parse BSDL file ", 0);
    PrintMessage(bsdlPath, 0);
    PrintMessage(" ... ", 0);
    const int result = AddDevice(bsdlPath);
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
