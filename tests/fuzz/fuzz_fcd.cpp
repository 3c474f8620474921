// The FCD reader: the input is the FCD file.
#include "FuzzSupport.h"
#include "setup/FlashConfig.h"
#include "setup/ReadFcdFile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzScratch("fcd", argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile("in.fcd", AsText(data, size));
    FlashConfig config;
    const int result = ReadFcdFile("in.fcd", config);
    FUZZ_CHECK(result == 0 || result == 1);
    if (result != 0) return 0;

    // What the later steps rely on after a successful read.
    FUZZ_CHECK(!config.bsdlPath.empty() && config.bsdlPath.size() < FlashConfig::kPathCapacity);
    FUZZ_CHECK(config.dataWidth >= 1 && config.dataWidth <= 4);
    FUZZ_CHECK(config.addrWidth >= 1 && config.addrWidth <= FlashConfig::kMaxLines);
    FUZZ_CHECK(config.writeCycleCount >= 0 && config.writeCycleCount <= FlashConfig::kMaxCycles);
    FUZZ_CHECK(config.eraseCycleCount >= 0 && config.eraseCycleCount <= FlashConfig::kMaxCycles);
    FUZZ_CHECK(config.eraseDelay >= 0);
    for (int k = 0; k < config.addrWidth; ++k) {
        FUZZ_CHECK(!config.addrPinNames[k].empty());
        FUZZ_CHECK(config.addrPinNames[k].size() < FlashConfig::kNameCapacity);
    }
    for (int k = 0; k < 8 * config.dataWidth; ++k) {
        FUZZ_CHECK(!config.dataPinNames[k].empty());
        FUZZ_CHECK(config.dataPinNames[k].size() < FlashConfig::kNameCapacity);
    }
    for (const std::string* name : {&config.rdName, &config.wrName, &config.csName})
        FUZZ_CHECK(!name->empty() && name->size() < FlashConfig::kNameCapacity);
    for (int i = FlashConfig::kFileBlocks; i < FlashConfig::kMaxBlocks; ++i)
        FUZZ_CHECK(config.eraseBlocks[i].count == 0);
    return 0;
}
