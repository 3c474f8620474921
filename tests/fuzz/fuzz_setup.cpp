// The setup path from an FCD file and a BSDL file to the flash pin map, without the cable. The
// input holds both files: the FCD text, a line "%%BSDL%%", then the BSDL text. The FCD file's
// BSDL paths (the target's and any chain member's) are replaced by the file written here, so no
// input names another file to read.
#include <array>
#include <memory>
#include <string>

#include "base/Console.h"
#include "BsdlChecks.h"
#include "FuzzSupport.h"
#include "app/RunOptions.h"
#include "chain/ScanChain.h"
#include "flash/FlashPinMap.h"
#include "flash/ParallelNorBus.h"
#include "flash/ScanBus.h"
#include "setup/FlashConfig.h"
#include "setup/ReadFcdFile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzScratch("setup", argc, argv);
    SetDebugMode(true);  // the dumps list every pin and line
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string_view kMarker = "\n%%BSDL%%\n";
    std::string_view text = AsText(data, size);
    const size_t at = text.find(kMarker);
    if (at == std::string_view::npos) return 0;
    WriteFuzzFile("in.fcd", text.substr(0, at + 1));
    WriteFuzzFile("in.bsd", text.substr(at + kMarker.size()));

    auto config = std::make_unique<FlashConfig>();
    if (ReadFcdFile("in.fcd", *config) != 0) return 0;
    config->bsdlPath = "in.bsd";
    for (ChainMemberEntry& member : config->chainLayout.members)
        if (!member.bsdlPath.empty()) member.bsdlPath = "in.bsd";  // a member's BSDL file too

    auto chain = std::make_unique<ScanChain>();
    const int chained = chain->SetupChain(config->bsdlPath, config->chainLayout);
    CheckDeviceTables(chain->device, chained);
    if (chained != 0) {
        FUZZ_CHECK(chain->totalCells == 0 && chain->deviceCount == 0);
        return 0;
    }
    FUZZ_CHECK(chain->totalCells == chain->device.boundaryLength);
    FUZZ_CHECK(chain->totalCells >= 0 && chain->totalCells <= ScanChain::kMaxCells);
    (void)chain->Dump();

    FlashPinMap map;
    if (map.Assign(*config, chain->device) != 0) return 0;
    (void)map.Dump();

    // Every line has its own pin of a type that can serve it.
    const int dataLines = 8 * map.dataWidth;
    for (int k = 0; k < map.addrWidth; ++k) FUZZ_CHECK(map.addrPins[static_cast<size_t>(k)] != nullptr);
    for (int j = 0; j < dataLines; ++j) {
        const BsdlPin* pin = map.dataPins[static_cast<size_t>(j)];
        FUZZ_CHECK(pin != nullptr && pin->type == PIN_INOUT);
    }
    FUZZ_CHECK(map.rdPin != nullptr && map.wrPin != nullptr && map.csPin != nullptr);

    // The bus operations as a read and a write would use them.
    std::array<uint8_t, FlashPinMap::kMaxWordBytes> word{0xA5, 0x5A, 0xC3, 0x3C};
    ScanBus scanBus(*chain);
    ParallelNorBus bus(scanBus, map);
    bus.SetBusIdle();
    bus.SetupWrite();
    bus.SetAddress(0x12345u);
    bus.DriveData(word.data());
    bus.SetupRead(0x54321u);
    bus.SampleData(word.data());
    (void)chain->LoadSafeValues();

    // The file order is used only when the data port numbers are a permutation of the lines;
    // any other wiring travels as wired. Either way the two orders undo each other.
    std::array<bool, FlashPinMap::kMaxLines> seen{};
    bool permutation = true;
    for (int j = 0; permutation && j < dataLines; ++j) {
        const int n = FlashPinMap::PortBitNumber(map.dataPins[static_cast<size_t>(j)]->portName.c_str());
        permutation = n >= 0 && n < dataLines && !seen[static_cast<size_t>(n)];
        if (permutation) seen[static_cast<size_t>(n)] = true;
    }
    FUZZ_CHECK(map.PortOrderInForce() == permutation);
    std::array<uint8_t, 13> buffer{};
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i * 37 + size);
    const std::array<uint8_t, 13> original = buffer;
    map.ToBusOrder(buffer.data(), static_cast<int>(buffer.size()));
    map.FromBusOrder(buffer.data(), static_cast<int>(buffer.size()));
    FUZZ_CHECK(buffer == original);
    return 0;
}
