// The BSDL reader from the file on: normaliser, then every reading step, on a device that has
// joined a chain as the tool's device does.
#include <array>
#include <memory>

#include "base/Console.h"
#include "BsdlChecks.h"
#include "FuzzSupport.h"
#include "app/RunOptions.h"
#include "device/BsdlDevice.h"

namespace {
std::array<int, BsdlDevice::kMaxCells> capture;
std::array<int, BsdlDevice::kMaxCells> drive;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzScratch("bsdl", argc, argv);
    SetDebugMode(true);  // the dump lists every pin
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile("in.bsd", AsText(data, size));
    auto device = std::make_unique<BsdlDevice>();
    device->LinkToChain(capture.data(), drive.data(), 0, BsdlDevice::kMaxCells);
    const int result = device->ReadBsdlFile("in.bsd", nullptr);
    FUZZ_CHECK(result == device->parseError);
    FUZZ_CHECK(device->tokenStream == nullptr);
    CheckDeviceTables(*device, capture.data(), drive.data());
    ExercisePins(*device);
    (void)device->Dump();
    (void)device->CheckIdCode(0x12345678);
    (void)device->FindPin("1");
    (void)device->FindPin("");
    return 0;
}
