// The FCD reader: the input is the FCD file.
#include "FuzzSupport.h"
#include "setup/FlashConfig.h"
#include "setup/ReadFcdFile.h"

// Runs the FCD reader on arbitrary bytes inside a scratch directory and checks the FlashConfig it
// leaves. Every input overwrites the same in.fcd, and a refused one ends there. An accepted one
// must meet the bounds for its kind of flash, serial or parallel; a broken bound stops the
// process.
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
    if (config.spi) {
        // A serial flash: its four lines named, a layout of whole blocks; the parallel keys unused.
        const SpiPinNames& pins = config.spiFlash.pins;
        for (const std::string* name : {&pins.sck, &pins.mosi, &pins.miso, &pins.cs})
            FUZZ_CHECK(!name->empty() && name->size() < FlashConfig::kNameCapacity);
        // Unlike the four lines above, these two names may be empty; only their length is bounded.
        FUZZ_CHECK(pins.wp.size() < FlashConfig::kNameCapacity && pins.hold.size() < FlashConfig::kNameCapacity);
        FUZZ_CHECK(!config.spiFlash.blocks.empty());
        for (const EraseBlock& block : config.spiFlash.blocks) FUZZ_CHECK(block.count > 0 && block.size > 0);
        FUZZ_CHECK(config.spiFlash.LayoutBytes() > 0);
        return 0;
    }
    // The width counts bytes, so 4 means 32 data names in the loop below. Both widths are checked
    // before they serve as loop limits.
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
    // Entries from kFileBlocks on must still have a zero count after a read.
    for (int i = FlashConfig::kFileBlocks; i < FlashConfig::kMaxBlocks; ++i)
        FUZZ_CHECK(config.eraseBlocks[i].count == 0);
    return 0;
}
