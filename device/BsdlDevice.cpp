#include "device/BsdlDevice.h"

#include <algorithm>
#include <cstdio>

#include "base/Console.h"

BsdlDevice::~BsdlDevice() {
    if (tokenStream != nullptr) {
        std::fclose(tokenStream);
        tokenStream = nullptr;
    }
}

void BsdlDevice::LinkToChain(int* captureArray, int* driveArray, int offset, int room) {
    if (captureArray == nullptr || driveArray == nullptr || offset < 0 || room <= 0) {
        // Nothing of the arrays is available: the device cannot hold any cell.
        captureSlice = nullptr;
        driveSlice = nullptr;
        sliceRoom = 0;
    } else {
        captureSlice = captureArray + offset;
        driveSlice = driveArray + offset;
        sliceRoom = std::min(room, kMaxCells);
    }
    pinCount = 0;
    groupCount = 0;
    parseError = 0;
    boundaryLength = 0;
    instructionLength = 0;
    tokenTooLong = false;
}

int BsdlDevice::LoadSafeValues() {
    if (driveSlice == nullptr) return 1;
    // boundaryLength is bounded by the reader; clamp anyway so a failed read cannot overrun.
    const int count = std::clamp(boundaryLength, 0, sliceRoom);
    for (int cell = 0; cell < count; ++cell) driveSlice[cell] = safeValues[cell];
    return 0;
}

int BsdlDevice::Dump() {
    std::printf("Device name:%s\t\tDevice package:%s\n", entityName.c_str(), packageName.c_str());
    std::printf("Devicd ID:0x%lX\t\tDevice ID mask:0x%lX\n", static_cast<unsigned long>(idCode),
                static_cast<unsigned long>(idMask));
    std::printf("Instruction length:%d\n", instructionLength);
    std::printf("Instruction BYPASS:0x%lX\n", static_cast<unsigned long>(bypassOpcode));
    std::printf("Instruction EXTEST:0x%lX\n", static_cast<unsigned long>(extestOpcode));
    std::printf("Instruction IDCODE:0x%lX\n", static_cast<unsigned long>(idcodeOpcode));
    std::printf("Instruction SAMPLE:0x%lX\n", static_cast<unsigned long>(sampleOpcode));
    std::printf("Total %d pins\n", pinCount);
    if (DebugMode()) {
        const int count = std::clamp(pinCount, 0, kMaxPins);
        for (int i = 0; i < count; ++i) {
            BsdlPin& pin = pins[static_cast<size_t>(i)];
            std::printf("#%3d\t%-12s %-12s In:%3d Out:%3d Ctrl:%3d\n", i, pin.portName.c_str(),
                        pin.TypeName(), pin.inputCell, pin.outputCell, pin.controlCell);
        }
    }
    std::fflush(stdout);
    return 0;
}

int BsdlDevice::CheckIdCode(uint32_t read) {
    if (idMask == 0) {
        PrintMessage("NO ID code available\n", 0);
        return 0;
    }
    char text[256];
    if ((read & idMask) == idCode) {
        std::snprintf(text, sizeof text, "ID Code Correct 0x%08lX\n\r\a",
                      static_cast<unsigned long>(idCode));
        PrintMessage(text, 0);
        return 0;
    }
    std::snprintf(text, sizeof text, "ID CODE ERROR (0x%08lX) Should Be 0x%08lX\n\r\a",
                  static_cast<unsigned long>(read), static_cast<unsigned long>(idCode));
    PrintMessage(text, 0);
    return 1;
}
