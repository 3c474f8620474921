// The BSDL reader from the file on: normaliser, then every reading step.
#include <memory>

#include "base/Console.h"
#include "BsdlChecks.h"
#include "FuzzSupport.h"
#include "app/RunOptions.h"
#include "bsdl/BsdlReader.h"
#include "device/BsdlDevice.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzScratch("bsdl", argc, argv);
    SetDebugMode(true);  // the dump lists every pin; the normalised copies are written
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile("in.bsd", AsText(data, size));
    auto device = std::make_unique<BsdlDevice>();
    BsdlReader reader(*device);
    const int result = reader.ReadFile("in.bsd", nullptr);
    FUZZ_CHECK(result == reader.parseError);
    FUZZ_CHECK(reader.AtEnd());
    CheckDeviceTables(*device, result);
    ExercisePins(*device);
    (void)reader.StopLine();
    (void)device->Dump();
    (void)device->CheckIdCode(0x12345678);
    (void)device->FindPin("1");
    (void)device->FindPin("");
    return 0;
}
