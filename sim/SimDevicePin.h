#pragma once
// One pin of the simulated JTAG device: its package pin name (what the FCD file wires flash
// lines to) and the boundary cells that observe, drive and enable it (-1 = none).
#include <string>

struct SimDevicePin {
    std::string pinName;   // package pin name
    std::string portName;  // BSDL port name, for messages
    int inputCell = -1;
    int outputCell = -1;
    int controlCell = -1;
    int enableValue = 1;   // control cell value that switches the output driver on
};
