#pragma once
// The flash chip's lines (address A0 upwards, data D0 upwards, chip select, write and read
// strobe) tied to pins of the JTAG device, their scan-bus handles, and the two conversions
// between the bit order of words in the data file and the bit order of the flash's data lines.
// The lines are set and sampled through the scan bus by the parallel bus (ParallelNorBus).
#include <array>
#include <cstdint>
#include <string>

#include "flash/BusPin.h"

class BsdlDevice;
class BsdlPin;
struct ParallelFlashSettings;

class FlashPinMap {
public:
    static constexpr int kMaxLines = 64;     // entries of each pin table
    static constexpr int kMaxWordBytes = 4;  // a flash word on the bus: dataWidth 1 to 4

    int dataWidth = 0;  // bytes per flash word
    int addrWidth = 0;  // address lines
    std::array<BsdlPin*, kMaxLines> addrPins{};  // element k: pin of address line k
    std::array<BsdlPin*, kMaxLines> dataPins{};  // element j: pin of data line j
    BsdlPin* csPin = nullptr;
    BsdlPin* wrPin = nullptr;
    BsdlPin* rdPin = nullptr;
    // The same pins as scan-bus handles, resolved by a successful Assign.
    std::array<BusPin, kMaxLines> addrHandles{};
    std::array<BusPin, kMaxLines> dataHandles{};
    BusPin csHandle;
    BusPin wrHandle;
    BusPin rdHandle;

    // Finds the configured pin of every line in `device` (the chain's target) and checks that it
    // is free and of a type the line can use. 0 on success, 1 after the message of the first
    // failed check.
    int Assign(const ParallelFlashSettings& config, BsdlDevice& device);
    // Widths always; in debug mode also the pin lists and the data bit order in force. 0.
    int Dump();

    // Value of the run of decimal digits that ends the name; 0 when it ends in no digit. A run
    // too large for an int gives INT_MAX, which no word holds.
    static int PortBitNumber(const char* portName);

    // True when the data pins' port numbers are each of 0 .. 8 x dataWidth - 1 exactly once, so
    // that the port names give the data-file bit order; otherwise both conversions leave the
    // words as they are (bit j on data line j).
    bool PortOrderInForce() const;
    // The debug listing's line that names the order in force and why: "Data bit order: ...\n".
    std::string DataOrderLine() const;
    // In place, word by word; a partial word at the end is left alone. Both return 0.
    int ToBusOrder(uint8_t* buffer, int length);
    int FromBusOrder(uint8_t* buffer, int length);

    // Lines in use: 8 per data byte (at most 32) and the address lines (at most 64).
    int DataLines() const;
    int AddrLines() const;

private:
    // The handles of the pins taken, from `device`'s pin list.
    void ResolveHandles(const BsdlDevice& device);
    enum class PortOrder { byPorts, outsideWord, notEachBitOnce };
    // Bit number of every data line from its port name and whether they give the order: a
    // number outside the word stops the reading (`numbers` then incomplete), numbers inside it
    // give the order only when each bit has one line.
    PortOrder BitNumbers(std::array<int, kMaxLines>& numbers, int lines) const;
    // True when `numbers` holds each of 0 .. lines-1 exactly once: a conversion both ways.
    static bool EachBitOnce(const std::array<int, kMaxLines>& numbers, int lines);
    template <typename Convert>
    int ConvertWords(uint8_t* buffer, int length, Convert convert);
};
