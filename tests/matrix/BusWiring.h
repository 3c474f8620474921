#pragma once
// Which device pins a generated matrix board wires the flash's lines to, and what the chip's
// image must then hold for a data file.
#include <cstdint>
#include <string>
#include <vector>

struct BusWiring {
    std::vector<std::string> addr;       // package pin of A0, A1, ...
    std::vector<std::string> data;       // package pin of D0, D1, ...
    std::vector<std::string> dataPorts;  // the port name of each data pin
    std::string rd, wr, cs;
    int cells = 0;  // the device's boundary cells
};

// The fixed rule: data lines on pins that can drive and sense (an inout port with input, output
// and control cells), those whose port name ends in a letter first, then by the number the name
// ends in (so pins that share a number come together), then in port-clause order; address
// lines, then RD, WR and CS on the remaining pins that can drive (out or inout with an output
// cell), in port-clause order. Returns "" with `wiring` filled, or why the device cannot carry
// the bus (a file the reader refuses, too few pins).
std::string ChooseWiring(const std::string& bsdlPath, int dataWidth, int addrWidth, BusWiring& wiring);

// The wiring of an example FCD file, its first `addrWidth` address and 8 x `dataWidth` data
// lines; the data pins' port names from the BSDL file. Returns "" or why it cannot be read.
std::string WiringOfFcd(const std::string& fcdPath, const std::string& bsdlPath, int dataWidth, int addrWidth,
                        BusWiring& wiring);

// What the chip holds after `data` (data-file order) is written over data pins with these port
// names, by the rule the README gives: when the numbers the port names end in are each of
// 0 .. 8 x width - 1 exactly once, data line j carries file bit n(j); otherwise bit j of a file
// word travels on D<j>. Words are little-endian bytes (D0..D7 in the first byte).
std::vector<uint8_t> ChipImageOf(const std::vector<uint8_t>& data, const std::vector<std::string>& dataPorts);
