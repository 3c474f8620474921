/*
 * Builds two texts from a chip's parameters: a readable description of its identity and abilities,
 * and a settings section that can be pasted into an FCD file. Both are put together from small
 * formatting helpers and touch no hardware.
 */
#include "flash/SpiFlashSection.h"

#include <cstdio>

namespace {

// The digits are a minimum width, padded with zeros: 5 with 2 digits gives 05, while 0 digits
// gives the bare number.
std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// A unit is used only when it divides evenly, so no size is rounded: 65536 gives 64 KiB, 1572864
// gives 1536 KiB and 1000 stays in bytes.
std::string Size(uint64_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::string QuadEnableText(int method) {
    switch (method) {
        case 0: return "no quad-enable bit";
        case 1: return "quad enable SR2 bit 1 (0x01 with two bytes; one byte clears SR2)";
        case 2: return "quad enable SR1 bit 6 (0x01)";
        case 3: return "quad enable SR2 bit 7 (0x3F, 0x3E)";
        case 4:
        case 5: return "quad enable SR2 bit 1 (0x35, 0x01 with two bytes)";
        case 6: return "quad enable SR2 bit 1 (0x35, 0x31)";
        default: return "quad-enable method not given";
    }
}

// The erase size the Block key counts in: 4 KiB, else the chip's smallest.
uint32_t SectorBytes(const SpiNorParameters& chip) {
    if (const SpiEraseType* sector = chip.Erase(4096)) return sector->bytes;
    return chip.erases.empty() ? 4096 : chip.erases.front().bytes;
}

}  // namespace

std::string FormatSpiIdentity(const std::array<uint8_t, 3>& id, const SpiNorParameters& chip) {
    std::string text = "JEDEC ID: manufacturer 0x" + Hex(id[0], 2) + ", memory type 0x" + Hex(id[1], 2) +
                       ", capacity 0x" + Hex(id[2], 2) + "\n";
    // Without the SFDP table the parameters do not come from the chip, so only the ID is reported.
    if (!chip.fromSfdp) return text;
    text += "SFDP: " + Size(chip.sizeBytes) + " (" + std::to_string(chip.sizeBytes) + " bytes), page " +
            std::to_string(chip.pageBytes) + " bytes, " +
            (chip.addressMode == SpiAddressMode::ThreeByte  ? "3-byte addresses"
             : chip.addressMode == SpiAddressMode::FourByte ? "4-byte addresses"
                                                            : "3- or 4-byte addresses") +
            "\n";
    text += "erase:";
    for (const SpiEraseType& erase : chip.erases) {
        text += " " + Size(erase.bytes) + " 0x" + Hex(erase.opcode, 2);
        // An opcode4 of 0 means there is no 4-byte variant; otherwise both are shown, as in
        // 0x20/0x21.
        if (erase.opcode4 != 0) text += "/0x" + Hex(erase.opcode4, 2);
        if (erase.typicalMs > 0)
            text += " (" + std::to_string(erase.typicalMs) + " ms, at most " + std::to_string(erase.maxMs) + " ms)";
        // Comparing addresses finds the last element, which gets no comma.
        if (&erase != &chip.erases.back()) text += ",";
    }
    text += "\n";
    if (chip.programTypicalUs > 0)
        text += "page program " + std::to_string(chip.programTypicalUs) + " us (at most " +
                std::to_string(chip.programMaxUs) + " us), chip erase " + std::to_string(chip.chipEraseTypicalMs) +
                " ms\n";
    if (chip.quadRead)
        text += "quad output read (1-1-4): 0x" + Hex(chip.quadOpcode, 2) + ", " + std::to_string(chip.quadDummyClocks) +
                " dummy clocks, " + QuadEnableText(chip.quadEnable) + "\n";
    else
        text += "no quad output read\n";
    // Opcodes are named before the mode because they work without switching the chip's state; they
    // count only if both read and program have one.
    if (chip.Large())
        text += std::string("above 16 MiB: ") +
                (chip.read4 && chip.program4 ? "4-byte opcodes" : chip.enterB7 ? "4-byte mode (0xB7)" : "no 4-byte access") +
                "\n";
    return text;
}

std::string FormatSpiFlashSection(const SpiNorParameters& chip, const SpiPinNames& pins) {
    const uint32_t sector = SectorBytes(chip);
    std::string text = "; for this chip on the FCD file's wiring\n[Flash]\nType=spi\n";
    text += "SCK=" + pins.sck + "\nMOSI=" + pins.mosi + "\nMISO=" + pins.miso + "\nCS=" + pins.cs + "\n";
    if (!pins.wp.empty()) text += "WP=" + pins.wp + "\n";
    if (!pins.hold.empty()) text += "HOLD=" + pins.hold + "\n";
    // The size is written in hex and the count in decimal: 4 MiB in 4096-byte sectors gives
    // Block=1000,1024.
    text += "Block=" + Hex(sector, 0) + "," + std::to_string(chip.sizeBytes / sector) + "\n";
    // A quadEnable of 0 qualifies, since that chip needs no bit set; a negative one means the
    // method is unknown.
    if (!pins.wp.empty() && !pins.hold.empty() && chip.quadRead && chip.quadEnable >= 0) text += "Quad=1\n";
    return text;
}
