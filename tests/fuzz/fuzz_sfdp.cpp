// The SFDP reader on a chip's answers: the input is the SFDP space from address 0 (all ones
// past its end, as a chip answers). Whatever the tables say, the reader reads a bounded number of
// bytes and either refuses them or gives parameters the protocol can use.
#include <cstdint>
#include <span>
#include <string>

#include "FuzzSupport.h"
#include "flash/SpiSfdp.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    EnterFuzzScratch("sfdp", argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint64_t read = 0;
    const SfdpReader reader = [&](uint32_t address, std::span<uint8_t> out) {
        read += out.size();
        for (size_t i = 0; i < out.size(); ++i) out[i] = address + i < size ? data[address + i] : 0xFF;
        return true;
    };
    SpiNorParameters p;
    std::string reason;
    const int result = ParseSfdp(reader, p, reason);
    FUZZ_CHECK(read <= 8 + 256 * 8 + 20 * 4 + 2 * 4);
    FUZZ_CHECK(result == 0 || !reason.empty());
    if (result == 0) {
        FUZZ_CHECK(p.sizeBytes >= 256 && p.sizeBytes <= (uint64_t{1} << 31));
        FUZZ_CHECK(!p.erases.empty());
        for (const SpiEraseType& e : p.erases) FUZZ_CHECK(e.bytes >= 256 && e.bytes <= p.sizeBytes);
        FUZZ_CHECK(p.pageBytes >= 1);
    }
    return 0;
}
