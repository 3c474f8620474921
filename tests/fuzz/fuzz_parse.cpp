// The reading steps alone: the input is taken as the token stream itself, so that texts the
// normaliser never produces (long tokens, separators run together, odd blanks) reach them too.
#include <array>
#include <cstdio>
#include <memory>

#include "BsdlChecks.h"
#include "FuzzSupport.h"
#include "device/BsdlDevice.h"

namespace {
std::array<int, BsdlDevice::kMaxCells> capture;
std::array<int, BsdlDevice::kMaxCells> drive;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzScratch("parse", argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile("tokens.txt", AsText(data, size));
    auto device = std::make_unique<BsdlDevice>();
    // A device placed after others on the chain, with less room left.
    const int offset = size > 0 ? data[0] % 4 * 256 : 0;
    device->LinkToChain(capture.data(), drive.data(), offset, BsdlDevice::kMaxCells - offset);
    device->tokenStream = std::fopen("tokens.txt", "r");
    FUZZ_CHECK(device->tokenStream != nullptr);
    const int result = device->ParseBsdl();
    std::fclose(device->tokenStream);
    device->tokenStream = nullptr;
    FUZZ_CHECK(result == device->parseError);
    CheckDeviceTables(*device, capture.data() + offset, drive.data() + offset);
    if (device->parseError == 0) FUZZ_CHECK(device->boundaryLength <= BsdlDevice::kMaxCells - offset);
    for (int i = 0; i < device->pinCount; ++i) {
        const BsdlPin& pin = device->pins[static_cast<size_t>(i)];
        for (int cell : {pin.inputCell, pin.outputCell, pin.controlCell})
            FUZZ_CHECK(cell < BsdlDevice::kMaxCells - offset);
    }
    ExercisePins(*device);
    return 0;
}
