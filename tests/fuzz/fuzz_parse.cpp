// The reading steps alone: the input is taken as the token text itself, so that texts the
// normaliser never produces (long tokens, separators run together, odd blanks) reach them too.
#include <memory>
#include <string>

#include "BsdlChecks.h"
#include "FuzzSupport.h"
#include "bsdl/BsdlReader.h"
#include "device/BsdlDevice.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzScratch("parse", argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto device = std::make_unique<BsdlDevice>();
    BsdlReader reader(*device);
    reader.SetText(std::string(AsText(data, size)));
    const int result = reader.Parse();
    FUZZ_CHECK(result == reader.parseError);
    CheckDeviceTables(*device, result);
    ExercisePins(*device);
    return 0;
}
